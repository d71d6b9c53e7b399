// Fields that a collection's gateway serves in place of the document table.
#pragma once

#include <cstdint>
#include <span>

#include "core/streams/stream.h"
#include "engine/doclist/doc_list.h"

namespace zum {

enum class GatewayFieldKind : std::uint8_t { kText = 1, kStream = 2 };

struct GatewayField {
  const char* name = nullptr;
  std::int32_t max_length = 0;
  GatewayFieldKind kind = GatewayFieldKind::kText;
};

/// What document lists need of collections. The collection layer sets `GlobalState::gateway_fields`; while that is
/// null, no gateway serves any field. `key` is the document's key at the gateway.
struct GatewayFieldServices {
  /// The collection that holds the document, or null.
  CollectionHandle* (*collection_of)(GlobalState* gsv, DocId document);
  /// Empty for a collection without a gateway session.
  std::span<const GatewayField> (*fields_of)(const CollectionHandle* collection);
  StatusCode (*read)(GlobalState* gsv, CollectionHandle* collection, const char* key, const char* field,
                     std::span<char> out);
  StatusCode (*update)(GlobalState* gsv, CollectionHandle* collection, const char* key, const char* field,
                       const char* text);
  /// The stream request's flag is `document.list->marked`.
  StatusCode (*open_stream)(GlobalState* gsv, CollectionHandle* collection, const char* key, const char* field,
                            const DstrDocRef& document, Dstr** out);
};

/// The field of that name, in any case, that the collection's gateway serves. Null for none, and for a null collection.
const GatewayField* PtlUtlFieldFind(GlobalState* gsv, const CollectionHandle* collection, const char* name);

/// An access to such a field. With a null `key`, the entry's own is read from the list.
[[nodiscard]] StatusCode PtlUtlAccess(GlobalState* gsv, Dlst* list, DlstEntry entry, CollectionHandle* collection,
                                      const char* key, const char* field, AccessMode mode, DlstAccessArgs* args);

}  // namespace zum
