// Which words of a document made it a hit. The positions come from the word index, so the text is never read.
#pragma once

#include <cstdint>

#include "engine/doclist/doc_list.h"
#include "engine/postings/groups.h"
#include "topic/model/topic.h"

namespace zum {

/// With the words, the `value` of a hit is its word's row in the index.
enum class HighlightMode : std::uint8_t {
  kPositions = 0,
  kWords = 1,
  kDistinctWords = 2,  ///< The first hit of each word, in the order of the index.
};

/// Makes and frees the texts of hits. Without the routines they are copies on the root heap.
struct HighlightTexts {
  char* (*convert)(GlobalState* gsv, void* datum, const char* word) = nullptr;  ///< Null when it fails.
  void* datum = nullptr;
  void (*release)(GlobalState* gsv, char* text) = nullptr;
};

struct HighlightRequest {
  const char* field = nullptr;  ///< A stored-query TField.
  TopicId topic = kNoTopic;     ///< In place of the field.
  HighlightMode mode = HighlightMode::kPositions;
  HighlightTexts texts;
};

struct Highlights {
  FwHit* first = nullptr;  ///< Each occurrence once, by position.
  std::int32_t count = 0;
  bool word_numbers = false;  ///< Otherwise positions are packed from paragraph, sentence and word.
};

/// A document that cannot be found has no hits. Neither has any after a failure.
[[nodiscard]] StatusCode HldidWordList(GlobalState* gsv, Dlst* list, DlstEntry document,
                                       const HighlightRequest& request, Highlights* out);
void HldidWordListFree(GlobalState* gsv, FwHit* hits, const HighlightTexts& texts = {});

}  // namespace zum
