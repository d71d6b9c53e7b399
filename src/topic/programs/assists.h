// The word lists of a knowledge base, and the queries that Thesaurus, Typo and Suggest stand for. Each list is opened
// on first use, and one that is missing is not looked for again.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "storage/database/types.h"
#include "topic/model/topic.h"
#include "topic/query/parser_config.h"

namespace zum {

/// How a thesaurus wants its texts to be parsed.
struct QparserRecord {
  std::optional<ParserConfig> config;  ///< Its default field is a block of the root heap, for the reader to free.
  std::optional<TopicOp> leaf_op;      ///< Of a word that the thesaurus does not hold.
};

enum class AssistList { kWords, kChoices, kTypo, kSuggest, kThesaurus };

struct AssistState {
  static constexpr std::size_t kListCount = 5;
  struct Slot {
    QdbHandle* list = nullptr;
    bool tried = false;
  };

  QdbHandle* directory = nullptr;  ///< The table of the partitions, beside which the lists lie.
  FieldId partition_name = kNoField;
  std::array<Slot, kListCount> slots{};  ///< By `AssistList`.
  QparserRecord thesaurus_parser;
  std::uint32_t warned = 0;
  int expansion_depth = 0;  ///< The expansions that are being compiled, one within the other.
};

/// Closes the partition directory, and opens the one at `path` unless that is null. "pdd" is the default extension.
[[nodiscard]] StatusCode AssistOpenPdd(GlobalState* gsv, const char* path);
/// Opens the current partition directory anew, if there is one.
[[nodiscard]] StatusCode AssistReopenPdd(GlobalState* gsv);
/// Closes everything and forgets the state.
StatusCode AssistFree(GlobalState* gsv);

/// The list that serves `op`; it stays the state's. Fails when there is none, or it lacks the column that `op` needs.
/// `Operator::kNone` gives the partition directory, which may be null, and its column of partition names.
[[nodiscard]] StatusCode AssistOpen(GlobalState* gsv, TopicOp op, QdbHandle** list, FieldId* column = nullptr);
/// A list without such a record gives an empty one.
[[nodiscard]] StatusCode AssistReadQparser(GlobalState* gsv, QdbHandle* list, QparserRecord* record);

inline constexpr std::int32_t kNoAssistStamp = -1;
std::int32_t AssistStamp(GlobalState* gsv, TopicOp op);

/// Warns that the list of `op` is missing, unless that has been said. Returns whether it did.
bool AssistWarnOnce(GlobalState* gsv, TopicOp op);

/// The query that `word` stands for in `list`; empty when it is not there.
[[nodiscard]] StatusCode AssistExpansionText(GlobalState* gsv, TopicOp op, const char* word, QdbHandle* list,
                                             std::string* text);
/// That query as a topic of the default set; without one, a new leaf of the word. When the set has that leaf already
/// the call fails without a report, and the caller searches for the stem.
[[nodiscard]] StatusCode AssistExpand(GlobalState* gsv, TopicOp op, const char* word, std::int32_t argument,
                                      TopicId* topic);
/// `kNoTopic` is ignored.
void AssistExpandFree(GlobalState* gsv, TopicId topic);

}  // namespace zum
