#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "collection/handles/handle.h"
#include "collection/handles/handle_list.h"
#include "collection/handles/handle_vector.h"
#include "text/item_streams/application_stream.h"
#include "zum/sessions.h"

namespace zum {

struct DriverHandle;
struct OpeningServices;
struct PtlRegistry;
struct SessionTopicSet;
struct Task;
struct XidList;

inline constexpr std::size_t kMaxCollections = 128;
inline constexpr std::size_t kBuiltinParsers = 3;

/// What all sessions of an instance share. Its `release` ends the instance.
struct RootObject : HandleOf<RootObject, HandleType::kRoot> {
  GlobalState* gsv = nullptr;
  ZumSessionNewArgs startup{};  ///< For its callbacks. Its texts and arrays were the application's.
  HandleQueue deferred;         ///< Freed by the application while a callback ran.
  std::array<HandleQueue, ToNumber(HandleType::kKnowledgeBase) + 1> retired;  ///< By type.

  HandleList<SessionHandle> sessions;
  SessionHandle* default_session = nullptr;
  std::int32_t security_level = ZUM_NO_SECURITY_LEVEL;  ///< The first session's, which outlasts it.
  HandleVector<CollectionHandle> collections;           ///< All that are open, oldest first.
  std::bitset<kMaxCollections> collection_numbers;      ///< Bit n - 1 is set while number n is taken.
  const OpeningServices* opening = nullptr;             ///< Set with the first collection.
  HandleVector<KBHandle> knowledge_bases;
  std::array<QParserHandle*, kBuiltinParsers> builtin_parsers{};
  PtlRegistry* gateways = nullptr;
  DriverHandle* language_driver = nullptr;
  LngRecord own_language;  ///< As it was before that driver was bound.
  ApplicationStreamHook stream_hook;
  SessionTopicSet* topic_set = nullptr;
  XidList* topic_list = nullptr;   ///< Its indexed topics, kept from one build of a topic index to the next.
  bool topic_set_changed = false;  ///< Until the next build of a topic index has taken note.

  Task* task = nullptr;  ///< The parent of all background tasks; null without threads.
  bool in_service = false;
  std::uint32_t yield_clock = 0;  ///< The tick at which the application last let `ZumService` go on.

  const char* installation = nullptr;  ///< The directory, without a final '/'.
  char* data_path = nullptr;

  std::uint16_t output_levels = 0;  ///< Of `ZUM_LEVEL_...`, as is the next.
  std::uint16_t log_levels = 0;
  bool timed = false;  ///< A search has reported how long it took.
  char* log_template = nullptr;
  char* log_name = nullptr;
  OutputStream* log = nullptr;
};

}  // namespace zum
