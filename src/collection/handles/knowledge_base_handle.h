// The handle of a knowledge base, and the store that all handles on one path share. Gateways read the path from here.
#pragma once

#include <cstdint>

#include "collection/handles/handle.h"
#include "storage/paths/path_buffer.h"

namespace zum {

struct PtlSession;
struct PtlTable;

/// One opened store, shared by all handles on its path.
struct KbSource {
  std::uint16_t references = 1;
  KBHandle* handles = nullptr;         ///< Linked by `next_of_source`.
  PathBuffer path;                     ///< With '/' separators and no runs of them.
  const char* default_name = nullptr;  ///< The alias of a handle that was given none.
  bool read_only = false;
  bool text_file = false;  ///< Served by the gateway of a text file of topics, which keeps each topic on a line.
  PtlSession* gateway_session = nullptr;
  PtlTable* table = nullptr;
};

struct KBHandle : ZumKBObject {
  KBHandle* next_of_source = nullptr;
  const char* alias = nullptr;  ///< By which a query names it, as in "alias:topic".
  void* user_data = nullptr;
  KbSource* source = nullptr;
};

/// The first byte of a query text that stands for a stored topic, whose number follows ("0x" and hexadecimal).
inline constexpr char kKbTopicMark = 3;

/// The source of the knowledge base that a gateway session is opened for, whose `owner` is its handle.
inline const KbSource* KbSourceOfOwner(const void* owner) {
  const auto* handle = static_cast<const Handle*>(owner);
  return handle != nullptr && handle->type == HandleType::kKnowledgeBase ? static_cast<const KBHandle*>(handle)->source
                                                                         : nullptr;
}

}  // namespace zum
