// The library's side of a gateway's open session, and of a table in it.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"
#include "core/language/character_map.h"
#include "engine/doclist/gateway_fields.h"
#include "zum/gateways.h"

namespace zum {

struct Handle;
struct PtlStream;
struct SessionHandle;

using PtlDriver = DriverHandle;

inline constexpr char kDocumentsTable[] = "DOCUMENTS";

/// Indexing stores the gateway's field `source` in the column `target`.
struct PtlCopyPair {
  const char* source;
  const char* target;
};

/// The record lies in its own heap, with all that it points to.
struct PtlSession {
  Heap* heap = nullptr;
  void* gateway_session = nullptr;  ///< The gateway's own word.
  bool started = false;             ///< The gateway is owed a SessionFree.
  SessionHandle* session = nullptr;
  Handle* owner = nullptr;
  PtlDriver* driver = nullptr;
  bool built_in = false;
  CMap* character_map = nullptr;

  // From the configuration file; null where it is silent.
  const char* gateway_name = nullptr;
  const char* repository = nullptr;
  const char* user = nullptr;
  const char* configuration = nullptr;
  const char* table_name = nullptr;
  const char* key_field = nullptr;
  const char* character_map_name = nullptr;
  std::span<PtlCopyPair> copies;  ///< The last in the file comes first.
};

enum class PtlFieldType : std::int32_t { kText = ZUM_GATEWAY_TEXT, kStream = ZUM_GATEWAY_STREAM };

/// The library's copy of what a gateway says of one field.
struct PtlField {
  static constexpr std::uint16_t kConstant = 0x1;

  const char* name = nullptr;
  std::uint16_t width = 0;
  std::uint16_t flags = 0;
  PtlFieldType type = PtlFieldType::kText;
};

/// It lies in its session's heap.
struct PtlTable {
  void* gateway_table = nullptr;  ///< The gateway's own word.
  bool started = false;           ///< The gateway is owed a TableFree.
  PtlSession* session = nullptr;
  const char* name = nullptr;
  std::span<PtlField> fields;
  std::span<GatewayField> served;  ///< The same, for document lists.
  PtlStream* streams = nullptr;    ///< Those that are open.
};

/// Opens a session for `owner`, a collection or a knowledge base, with the gateway that the configuration file names,
/// else `gateway`, else the default one. The file may be null or missing. Besides `kOk` it may succeed with
/// `ZUM_OPENED_ON_STUB`, or with a positive answer of the gateway.
[[nodiscard]] StatusCode PtlSessionOpen(SessionHandle* session, PtlSession** out, const char* configuration,
                                        const char* gateway, Handle* owner);
/// Its tables must have been closed.
StatusCode PtlSessionClose(GlobalState* gsv, PtlSession* session);

[[nodiscard]] StatusCode PtlTableOpen(GlobalState* gsv, PtlSession* session, PtlTable** out, const char* name);
/// Streams that are still open fail from now on, and remain their readers' to close.
StatusCode PtlTableClose(GlobalState* gsv, PtlTable* table);

}  // namespace zum
