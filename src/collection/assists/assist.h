// An assist binds collections, one of which lends its word list, and the sources through which it finds and expands
// words: knowledge bases, and the groups of the word list, which stand in the same list as small negative values.
#pragma once

#include <cstdint>
#include <span>

#include "collection/handles/handle_vector.h"
#include "collection/record/collection.h"
#include "core/runtime/heap_vector.h"
#include "zum/assists.h"

namespace zum {

/// The groups of the word list, by their source values.
enum class AssistSource : std::intptr_t {
  kWords = -1,
  kStems = -2,
  kCases = -3,
  kSounds = -4,
  kFifth = -5,  ///< Known, but served by nothing.
  kSixth = -6,
};

/// Whether `source` stands for a group of the word list, not for a knowledge base.
inline bool IsAssistSource(ZumKB source) { return ZUM_IS_ASSIST_SOURCE(source); }
inline AssistSource AssistSourceOf(ZumKB source) {
  return static_cast<AssistSource>(reinterpret_cast<std::intptr_t>(source));
}
inline ZumKB ToApp(AssistSource source) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<ZumKB>(static_cast<std::intptr_t>(source));
}

struct AssistHandle : ZumAssistObject {
  void* user_data = nullptr;
  HandleVector<CollectionHandle> collections;  ///< The members of a virtual collection stand in its place.
  HeapVector<ZumKB> sources;                   ///< Knowledge bases, then the groups of the word list.
  CollectionHandle* word_list = nullptr;       ///< One of `collections`, whose word list is present; or none.
};

/// A new assist, in the session's list. Null after a failure, which leaves nothing behind.
[[nodiscard]] StatusCode QastNew(GlobalState* gsv, SessionHandle* session, const ZumAssistNewArgs& args,
                                 AssistHandle** out);
/// Chooses the collections and sources. A failure leaves the assist as it was.
[[nodiscard]] StatusCode QastSetup(GlobalState* gsv, AssistHandle* assist, const ZumAssistSetInfoArgs& args);
/// Its `release`.
StatusCode QastFree(GlobalState* gsv, AssistHandle* assist);

/// The collection of the assist's word list, which is opened anew if it has changed; null when there is none. Fails
/// when the list is there but cannot be opened.
[[nodiscard]] StatusCode QastWordList(GlobalState* gsv, AssistHandle* assist, CollectionHandle** out);

// A collection or knowledge base that is being closed leaves every assist of the root.
void QastForgetCollection(GlobalState* gsv, const CollectionHandle* collection);
void QastForgetKnowledgeBase(GlobalState* gsv, const KBHandle* kb);

}  // namespace zum
