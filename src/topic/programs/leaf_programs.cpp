#include "topic/programs/leaf_programs.h"

#include <algorithm>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/programs.h"
#include "topic/model/attributes.h"
#include "topic/model/change_tracking.h"
#include "topic/model/field_nodes.h"
#include "topic/programs/assists.h"
#include "topic/query/builder.h"
#include "topic/query/query.h"
#include "topic/text/leaf_text.h"

namespace zum {
namespace {

constexpr std::size_t kMaxFieldName = 127;
constexpr std::size_t kMaxHyphenPiece = 256;
/// A word of n parts has 2^(n-1) + 1 spellings. Nine parts of a word of the longest length that the query builder
/// marks give 257 spellings, which fit in one query text and take some 1500 of the nodes of one proximity program.
constexpr std::size_t kMaxHyphenPieces = 9;
/// The texts of a word list may hold assisted words themselves, and so lead back to the word that they stand for.
constexpr int kMaxExpansionDepth = 8;

// A node's stamp keeps 14 bits of its word list's.
constexpr int kListStampShift = 5;
constexpr std::int32_t kListStampMask = 0x3FFF;
constexpr std::int32_t kStampWithoutList = 0x4000;

/// A `Code` with `text` and a NUL behind it in the same block; null after a report.
template <typename Code>
Code* NewCodeWithText(GlobalState* gsv, std::string_view text, const char** copy) {
  char* block = HeapNewArray<char>(gsv, gsv->root_heap, sizeof(Code) + text.size() + 1);
  if (block == nullptr) {
    ReportError(gsv, msg::kProgramOutOfMemory);
    return nullptr;
  }
  text.copy(block + sizeof(Code), text.size());
  *copy = block + sizeof(Code);
  return new (block) Code();
}

/// The parts of a word between its optional hyphens, at most 256 characters each; a part that is empty, as before a
/// marker at the start or after one at the end, is no part.
std::vector<std::string> HyphenPieces(std::string_view text) {
  std::vector<std::string> pieces;
  for (;;) {
    const std::size_t marker = text.find(kOptionalHyphen);
    const std::string_view piece = text.substr(0, marker);
    if (!piece.empty()) pieces.emplace_back(piece.substr(0, kMaxHyphenPiece));
    if (marker == std::string_view::npos) return pieces;
    text.remove_prefix(marker + kOptionalHyphen.size());
  }
}

/// The parts joined by plain hyphens, as the word is typed.
std::string Hyphenated(const std::vector<std::string>& pieces) {
  std::string word;
  for (const std::string& piece : pieces)
    (word += word.empty() ? "" : "-") += piece;
  return word;
}

/// A list of the spellings: between each two parts either nothing or a blank, in every way, and last all parts joined
/// by hyphens. Of "a[-]b[-]c" these are "abc,ab c,a bc,a b c,a-b-c".
std::string HyphenSpellings(const std::vector<std::string>& pieces) {
  const std::size_t gaps = pieces.size() - 1;
  std::string list;
  for (std::size_t blanks = 0; blanks < std::size_t{1} << gaps; ++blanks) {
    list += pieces.front();
    for (std::size_t gap = 0; gap < gaps; ++gap) {
      if ((blanks >> (gaps - 1 - gap) & 1) != 0) list += ' ';
      list += pieces[gap + 1];
    }
    list += ',';
  }
  return list + Hyphenated(pieces);
}

/// Reports and fails when a text with optional hyphens has more parts than its spellings can be searched for in.
StatusCode CheckHyphenPieces(GlobalState* gsv, std::string_view text) try {
  const std::vector<std::string> pieces = HyphenPieces(text);
  if (pieces.size() <= kMaxHyphenPieces) return kOk;
  return ReportFailure(gsv, msg::kProgramTooManySpellings, Hyphenated(pieces), static_cast<std::int32_t>(pieces.size()),
                       static_cast<std::int32_t>(kMaxHyphenPieces));
} catch (const std::bad_alloc&) {
  return ReportFailure(gsv, msg::kProgramOutOfMemory);
}

}  // namespace

StatusCode EvwrdCompile(GlobalState* gsv, EvalProgram* program, TopicId topic, EvalContext* context) {
  const auto compile_in_place = [&](TopicId expansion) {
    const StatusCode status = EvprogInit(gsv, program, expansion, context);
    program->topic = topic;
    return status;
  };
  WordLeaf leaf;
  const StatusCode assisted = ExpandOrReadWord(gsv, topic, &leaf, compile_in_place);
  if (assisted != kNotExpanded) return assisted;

  const StatusCode spelled = CompileHyphenSpellings(gsv, leaf, compile_in_place);
  if (spelled != kNotExpanded) return spelled;

  const char* text = nullptr;
  program->op = leaf.op;
  program->word = NewCodeWithText<WordProgram>(gsv, leaf.text, &text);
  if (program->word == nullptr) return msg::kProgramOutOfMemory;
  *program->word = {.argument = leaf.argument, .text = text};
  return kOk;
}

void EvwrdFree(GlobalState* gsv, EvalProgram* program) {
  HEAP_free_huge(gsv, gsv->root_heap, std::exchange(program->word, nullptr));
}

StatusCode EvfldCompile(GlobalState* gsv, EvalProgram* program, TopicId topic) {
  FieldTest test;
  ZUM_TRY(TopFieldGet(gsv, topic, &test));
  const std::string name = test.name.substr(0, kMaxFieldName) + '\0';
  const char* texts = nullptr;
  program->field = NewCodeWithText<FieldProgram>(gsv, name + test.value, &texts);
  if (program->field == nullptr) return msg::kProgramOutOfMemory;
  *program->field = {
      .name_length = static_cast<std::uint16_t>(name.size()), .name = texts, .value = texts + name.size()};
  return kOk;
}

void EvfldFree(GlobalState* gsv, EvalProgram* program) {
  HEAP_free_huge(gsv, gsv->root_heap, std::exchange(program->field, nullptr));
}

StatusCode ExpandOrReadWord(GlobalState* gsv, TopicId topic, WordLeaf* leaf, FunctionRef<StatusCode(TopicId)> compile) {
  ZUM_TRY(TopGetOp(gsv, topic, &leaf->op));
  ZUM_TRY(TopGetString(gsv, topic, TopicAttr::kText, &leaf->text));
  leaf->argument = TopArgOf(gsv, topic);
  if (!TpopIsAssisted(leaf->op)) return kNotExpanded;

  TopicId expansion = kNoTopic;
  const bool expanded = AssistExpand(gsv, leaf->op, leaf->text.c_str(), leaf->argument, &expansion) == kOk;
  const ScopeGuard release([&] { AssistExpandFree(gsv, expansion); });
  EvprogStamp(gsv, topic, leaf->op, expanded);
  if (!expanded) {
    leaf->op = TpopKeepModifiers(Operator::kStem, leaf->op.modifiers);
    return kNotExpanded;
  }

  int& depth = gsv->assists->expansion_depth;
  if (depth == kMaxExpansionDepth) return ReportFailure(gsv, msg::kProgramEndlessExpansion, leaf->text);
  ++depth;
  const ScopeGuard leave([&] { --depth; });
  return compile(expansion);
}

StatusCode CompileHyphenSpellings(GlobalState* gsv, const WordLeaf& leaf,
                                  FunctionRef<StatusCode(TopicId spellings)> compile) {
  if (leaf.op.code != Operator::kWildcard) return kNotExpanded;
  ZUM_TRY(CheckHyphenPieces(gsv, leaf.text));
  TopicId spellings = kNoTopic;
  // Spellings that do not parse, as where a piece holds a character of the query language, leave the word to be
  // searched for as it stands; the reason is no mistake in the query, so it is not shown.
  const StatusCode expanded = [&] {
    const ScopedSilence quiet(gsv);
    return EvwrdHyphenExpand(gsv, leaf.op, leaf.text, leaf.argument, &spellings);
  }();
  if (expanded != kOk) return kNotExpanded;
  const ScopeGuard release([&] { EvwrdExpandFree(gsv, spellings); });
  return compile(spellings);
}

StatusCode EvprogStamp(GlobalState* gsv, TopicId topic, TopicOp op, bool expanded) {
  const std::int32_t list_stamp = expanded ? AssistStamp(gsv, op) : kNoAssistStamp;
  std::int32_t stamp =
      list_stamp != kNoAssistStamp ? std::max(list_stamp >> kListStampShift & kListStampMask, 1) : kStampWithoutList;
  const auto current = static_cast<std::int16_t>(TopAttr(gsv, topic, TopicAttr::kStamp));
  if (current < 0) stamp = -stamp;
  if (stamp == current) return kOk;

  ZUM_TRY(TopNoteChange(gsv, nullptr, topic, TopicChange::kModified));
  return TopSetInt(gsv, topic, TopicAttr::kStamp, static_cast<std::uint16_t>(stamp));
}

StatusCode EvwrdHyphenExpand(GlobalState* gsv, TopicOp op, std::string_view text, std::int32_t argument,
                             TopicId* topic) try {
  *topic = kNoTopic;
  const std::vector<std::string> pieces = HyphenPieces(text);
  if (pieces.size() < 2) return kNotExpanded;
  ZUM_TRY(CheckHyphenPieces(gsv, text));

  ParserConfig config;
  config.op_defleaf = op.has(Modifier::kCase) ? TopicOp(Operator::kWord, Modifier::kCase) : Operator::kStem;
  config.op_defphrs = Operator::kPhrase;
  config.op_defcomb = TpopKeepModifiers(Operator::kAny, op.modifiers);
  config.autowild = true;
  config.force_oparg = argument;
  return PqParseQuery(gsv, HyphenSpellings(pieces).c_str(), config, nullptr, nullptr, topic);
} catch (const std::bad_alloc&) {
  return ReportFailure(gsv, msg::kProgramOutOfMemory);
}

void EvwrdExpandFree(GlobalState* gsv, TopicId topic) { TopFreeQuery(gsv, topic); }

}  // namespace zum
