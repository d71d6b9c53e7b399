// The library's side of a gateway's open session, and of a table in it.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct Handle;
struct PtlSession;
struct SessionHandle;

enum class PtlFieldType : std::int32_t { kText = 1, kStream = 2 };

/// The library's copy of what a gateway says of one field.
struct PtlField {
  static constexpr std::uint16_t kConstant = 0x1;

  const char* name = nullptr;
  std::uint16_t width = 0;
  std::uint16_t flags = 0;
  PtlFieldType type = PtlFieldType::kText;
};

struct PtlTable {
  void* gateway_table = nullptr;  ///< The gateway's own word.
  PtlSession* session = nullptr;
  const char* name = nullptr;
  std::span<PtlField> fields;
};

/// Opens a session for `owner`, a collection or a knowledge base, with the gateway that the configuration file names,
/// else `gateway`, else the default one. The file may be null or missing. Besides `kOk` it may succeed with
/// `ZUM_OPENED_ON_STUB`, or with a positive answer of the gateway.
[[nodiscard]] StatusCode PtlSessionOpen(SessionHandle* session, PtlSession** out, const char* configuration,
                                        const char* gateway, Handle* owner);
StatusCode PtlSessionClose(GlobalState* gsv, PtlSession* session);

[[nodiscard]] StatusCode PtlTableOpen(GlobalState* gsv, PtlSession* session, PtlTable** out, const char* name);
StatusCode PtlTableClose(GlobalState* gsv, PtlTable* table);

}  // namespace zum
