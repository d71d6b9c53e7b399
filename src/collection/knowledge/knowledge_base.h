// A knowledge base is a store of named queries outside the collections, which a gateway serves.
#pragma once

#include <cstdint>

#include "collection/handles/handle.h"
#include "collection/handles/handle_vector.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct PtlSession;
struct PtlTable;

/// One opened store, shared by all handles on its path.
struct KbSource {
  std::uint16_t references = 1;
  KBHandle* handles = nullptr;  ///< Linked by `next_of_source`.
  PathBuffer path;
  const char* default_name = nullptr;  ///< The alias of a handle that was given none.
  bool read_only = false;
  PtlSession* gateway_session = nullptr;
  PtlTable* table = nullptr;
};

struct KBHandle : ZumKBObject {
  KBHandle* next_of_source = nullptr;
  const char* alias = nullptr;  ///< By which a query names it, as in "alias:topic".
  void* user_data = nullptr;
  KbSource* source = nullptr;
};

/// The knowledge bases that a request names.
struct KbChoice {
  std::int16_t count = 0;  ///< 0 for the session's defaults, and negative for none.
  const ZumKB* handles = nullptr;
};

/// Fills an empty vector with them. One that is not usable leaves `ZUM_ERROR_BAD_HANDLE` pending.
[[nodiscard]] StatusCode KbChoose(const SessionHandle* session, KbChoice choice, HandleVector<KBHandle>* out);

}  // namespace zum
