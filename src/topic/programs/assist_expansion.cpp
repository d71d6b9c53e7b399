/*
 * Expands a word into a topic with the help of a word list, such as a thesaurus. The word's record
 * is looked up, its synonyms are turned into the text of a query, and the query parser builds the
 * topic from that text. An empty text with a good status means that the list lacks the word; the
 * word is then split into indexed pieces, which become a single leaf or again a query. The caller
 * gives the topic back through the matching free function.
 */
#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "core/base/bytes.h"
#include "core/base/characters.h"
#include "core/language/language.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "messages/assists.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"
#include "topic/model/holders.h"
#include "topic/model/shared_leaves.h"
#include "topic/programs/assists.h"
#include "topic/query/query.h"
#include "topic/query/word_pieces.h"

namespace zum {
namespace {

// Limits the synonyms of one record in SynonymText. The larger limit below applies to the joined
// text of several records, and to each of them while it is read.
constexpr std::int32_t kMaxSynonymBytes = 4096;
constexpr std::size_t kMaxExpansionBytes = 8192;
constexpr std::size_t kStemSize = 256;
constexpr std::size_t kRecordNumberBytes = 3;

/// The word itself in a language that cannot stem.
std::string StemOf(GlobalState* gsv, const char* word) {
  std::array<char, kStemSize> stem{};
  return STR_stem(gsv, stem.data(), word, stem.size()) >= 0 ? stem.data() : word;
}

int CompareWords(GlobalState* gsv, const QdbValue& key, const QdbValue& stored) {
  return Stricmp(gsv, key.text.data(), stored.text.data());
}

// Stems the stored word only, so the key must be a stem already, as FindWord makes it.
int CompareWithStem(GlobalState* gsv, const QdbValue& key, const QdbValue& stored) {
  return Stricmp(gsv, key.text.data(), StemOf(gsv, stored.text.data()).c_str());
}

/// May give `kQdbNotFound`.
StatusCode FindWord(GlobalState* gsv, TopicOp op, const char* word, QdbHandle* list, RecNo* record) {
  const FieldId column = QDBN_field_id(gsv, list, "WORD");
  if (column < 0) return kFailed;
  const bool by_stem = op.code == Operator::kSuggest;
  const std::string key = by_stem ? StemOf(gsv, word) : word;
  // The status is passed on unchanged, so that the caller can tell a missing word from a failure.
  return QDB_find_record(gsv, list, kNoField, column, 0, kQdbAllEntries, by_stem ? CompareWithStem : CompareWords,
                         key.c_str(), QdbSearch::kScan, nullptr, record);
}

StatusCode ReadSynonyms(GlobalState* gsv, QdbHandle* list, RecNo record, std::int32_t limit, std::string* synonyms) {
  std::string buffer(static_cast<std::size_t>(limit), '\0');
  ZUM_TRY(QDBN_read(gsv, list, "SYNONYMS", record, buffer.data(), limit));
  *synonyms = buffer.c_str();
  return kOk;
}

/// The word and its synonyms, without the remarks in square brackets.
StatusCode SynonymText(GlobalState* gsv, const char* word, QdbHandle* list, RecNo record, std::string* text) {
  std::string synonyms;
  ZUM_TRY(ReadSynonyms(gsv, list, record, kMaxSynonymBytes, &synonyms));
  // A record without synonyms is a failure here, unlike a word that has no record.
  if (synonyms.empty()) return kFailed;

  *text = std::string(word) + ", ";
  bool in_remark = false;
  for (const char c : synonyms) {
    // The closing bracket still belongs to the remark, so the flag is cleared after the character
    // has been judged. For the word "puss", the synonyms "cat [animal], feline" give "puss, cat ,
    // feline". A bracket that is not closed drops the rest.
    in_remark = in_remark || c == '[';
    if (!in_remark) *text += c;
    in_remark = in_remark && c != ']';
  }
  return kOk;
}

/// The synonyms of the records that `column` lists, each in parentheses, joined by Or.
StatusCode ListedText(GlobalState* gsv, QdbHandle* list, FieldId column, RecNo record, std::string* text) {
  char* bytes = nullptr;
  std::int32_t length = 0;
  ZUM_TRY(QDBF_read_alloc_huge(gsv, list, column, record, &bytes, &length));
  // Frees the bytes on every way out, including a failed read in the loop.
  const HeapPtr<char> owner(gsv, gsv->root_heap, bytes);

  const std::string separator = std::string(") ") + TpopToStr(gsv, Operator::kOr) + " (";
  std::string joined = "(";
  ByteReader numbers({reinterpret_cast<const std::uint8_t*>(bytes), static_cast<std::size_t>(length)});
  // Each number takes three bytes, so 7 bytes give two records and the last byte is ignored.
  for (bool first = true; numbers.remaining() >= kRecordNumberBytes; first = false) {
    std::string synonyms;
    ZUM_TRY(ReadSynonyms(gsv, list, static_cast<RecNo>(numbers.u24()), kMaxExpansionBytes, &synonyms));
    const std::string addition = first ? synonyms : separator + synonyms;
    // The sizeof counts the closing parenthesis and a terminating zero. A record that would pass
    // the limit is left out whole with all that follow, so the text is not cut within a synonym.
    if (synonyms.empty() || joined.size() + addition.size() + sizeof(")") > kMaxExpansionBytes) break;
    joined += addition;
  }
  *text = joined + ")";
  return kOk;
}

ParserConfig ExpansionConfig() {
  ParserConfig config;
  config.op_defleaf = Operator::kStem;
  config.op_defphrs = Operator::kPhrase;
  config.op_defcomb = Operator::kAny;
  return config;
}

// Sets *topic only once the leaf is held. If holding fails, the leaf is offered for deletion, so
// that an unused one does not stay behind.
StatusCode NewHeldLeaf(GlobalState* gsv, TopicOp op, const char* word, std::int32_t argument, TopicId* topic) {
  TopicId leaf = kNoTopic;
  if (TvalFindWord(gsv, nullptr, &leaf, nullptr, word, op, argument) != kOk) return kFailed;
  if (TopHold(gsv, leaf) != kOk) {
    TopDeleteUnused(gsv, leaf);
    return kFailed;
  }
  *topic = leaf;
  return kOk;
}

}  // namespace

StatusCode AssistExpansionText(GlobalState* gsv, TopicOp op, const char* word, QdbHandle* list, std::string* text) try {
  text->clear();
  RecNo record = 0;
  const StatusCode found = FindWord(gsv, op, word, list, &record);
  // Success with an empty text tells AssistExpand to search for the word itself.
  if (found != kOk) return found == kQdbNotFound ? kOk : kFailed;

  // The presence of this column decides how the list is built: with it a record points to other
  // records, without it the synonyms stand in the record itself.
  const FieldId listed = QDBN_find_field(gsv, list, "EXPLIST");
  const StatusCode status =
      listed >= 0 ? ListedText(gsv, list, listed, record, text) : SynonymText(gsv, word, list, record, text);
  return status == kOk ? kOk : kFailed;
} catch (const std::bad_alloc&) {
  return ReportFailure(gsv, msg::kAssistOutOfMemory);
}

StatusCode AssistExpand(GlobalState* gsv, TopicOp op, const char* word, std::int32_t argument, TopicId* topic) try {
  *topic = kNoTopic;
  std::string text;
  QdbHandle* list = nullptr;
  if (AssistOpen(gsv, op, &list) == kOk) {
    ZUM_TRY(AssistExpansionText(gsv, op, word, list, &text));
  } else {
    // Expansion goes on with an empty text, as if the list did not hold the word.
    AssistWarnOnce(gsv, op);
  }
  if (gsv->assists == nullptr) return kFailed;

  const QparserRecord parser = op.code == Operator::kThesaurus ? gsv->assists->thesaurus_parser : QparserRecord();
  // Of the modifiers that the operator carries, Many alone is passed to the leaves.
  const TopicOp leaf_op = TpopKeepModifiers(parser.leaf_op.value_or(Operator::kStem), op.modifiers & Modifier::kMany);
  // A word that the list does not hold is searched for as the words that the index holds of it, as a bare word is, so
  // that "fact." finds "fact" and "e-mail" finds "e mail".
  const std::vector<std::string> pieces = text.empty() ? PqIndexedPieces(gsv, word, false) : std::vector<std::string>();
  // One piece needs no query. If there is none, the word is taken as it stands.
  if (text.empty() && pieces.size() < 2) {
    return NewHeldLeaf(gsv, leaf_op, pieces.empty() ? word : pieces.front().c_str(), argument, topic);
  }
  // A text from the list follows the parser settings of the thesaurus, if it has any. Pieces use
  // the plain settings with leaf_op, which for "e" and "mail" gives the text "`e` `mail`".
  ParserConfig config = text.empty() ? ExpansionConfig() : parser.config.value_or(ExpansionConfig());
  if (text.empty()) {
    config.op_defleaf = leaf_op;
    // Pieces hold no backquote, so each stays one word whatever characters of the query language it holds.
    for (const std::string& piece : pieces)
      text += (text.empty() ? "`" : " `") + piece + '`';
  }
  // Adds Many if the operator asks for it, but does not take it away from a configuration that
  // already forces it.
  config.force_many = config.force_many || op.has(Modifier::kMany);
  config.force_oparg = argument;
  return TopParseQuery(gsv, nullptr, topic, text.c_str(), nullptr, config);
} catch (const std::bad_alloc&) {
  return ReportFailure(gsv, msg::kAssistOutOfMemory);
}

// Accepts kNoTopic, which AssistExpand stores before it does anything else, so a caller need not
// check first.
void AssistExpandFree(GlobalState* gsv, TopicId topic) {
  if (topic != kNoTopic) TopFreeQuery(gsv, topic);
}

}  // namespace zum
