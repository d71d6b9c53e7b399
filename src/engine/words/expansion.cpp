/*
 * Turns a query word into a list of row numbers. DylWordGroup sends wildcards to DylWildcard,
 * which narrows the words to a range by their prefix and tests the pattern on each where the range
 * alone does not settle it. Other operators go to an Expansion, which finds one entry by bisection
 * and gathers its equal neighbours; where the cluster column it needs is missing, it falls back on
 * plain words. Rows gather in a vector first, and a FwRowList is made only once their number is
 * within kMaxExpansionRows.
 */
#include "engine/words/expansion.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

#include "core/base/bytes.h"
#include "core/base/characters.h"
#include "core/language/language.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "core/values/wildcard.h"
#include "engine/postings/columns.h"
#include "engine/words/lookup.h"
#include "messages/word_index.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/selection.h"
#include "topic/sets/session.h"

namespace zum {
namespace {

using Word = std::array<char, kFwWordBytes>;

/// A run of a cluster is followed no further; it is too long by then.
constexpr std::size_t kLongestRun = 10001;
constexpr std::size_t kSelectionWorkBytes = 1024;

/// The bits of `KsvValue::kWarnedOnce`.
enum class Missing : std::uint8_t { kCase = 0x01, kStem = 0x02, kSoundex = 0x04 };

// Where STR_stem fails, the upper-case word serves as its own stem. TreeBuilder::read_key in
// samples.cpp does the same; if the two differed, the samples could narrow a search to the wrong
// range.
Word StemOf(GlobalState* gsv, const char* word) {
  Word stem{};
  if (STR_stem(gsv, stem.data(), word, stem.size()) < 0) Uppercpy(gsv, stem.data(), word, stem.size());
  return stem;
}

int CompareExactly(GlobalState* gsv, const QdbValue& key, const QdbValue& word) {
  return Strcmp(gsv, key.text.data(), word.text.data());
}
int CompareInAnyCase(GlobalState* gsv, const QdbValue& key, const QdbValue& word) {
  return Stricmp(gsv, key.text.data(), word.text.data());
}
// The key is a stem already, made once by by_stem; the stored word is stemmed anew at each
// comparison.
int CompareWithStem(GlobalState* gsv, const QdbValue& stem, const QdbValue& word) {
  return Strcmp(gsv, stem.text.data(), StemOf(gsv, word.text.data()).data());
}
// The key is the plain word here, and both sides are coded at each comparison. The codes are
// unsigned, so they are compared and not subtracted: a difference could be too great for an int.
int CompareSounds(GlobalState* gsv, const QdbValue& key, const QdbValue& word) {
  const std::uint32_t wanted = gsv->language.Soundex(gsv, key.text.data());
  const std::uint32_t stored = gsv->language.Soundex(gsv, word.text.data());
  return wanted < stored ? -1 : int{wanted > stored};
}

/// Gathers the rows of one word, in no particular order. Its routines may answer `kQdbNotFound`.
class Expansion {
 public:
  Expansion(GlobalState* gsv, QdbHandle* table, FieldId words, const char* word, TopicOp op)
      : gsv_(gsv), table_(table), words_(words), word_(word), op_(op) {}

  StatusCode run() {
    if (op_.code == Operator::kCase || op_.code == Operator::kWord) return by_word();
    if (op_.code == Operator::kStem) return by_stem();
    // A wildcard without matches also ends here, with success and no rows, and so gets an empty
    // list from DylWordGroup.
    return op_.code == Operator::kSoundex ? by_sound() : kOk;
  }

  std::vector<RecNo>& rows() { return rows_; }

 private:
  FieldId cluster(const char* name) const {
    return FwClusterColumn(gsv_, table_, QDBF_count(gsv_, table_, words_), name);
  }

  // Each kind of cluster has its own bit, so one warning does not silence another: after stems the
  // value is 0x02, and a missing Soundex cluster still warns and makes it 0x06.
  void warn_once(Missing missing) const {
    std::uint32_t warned = 0;
    KsvGetValue(gsv_, KsvValue::kWarnedOnce, &warned);
    if ((warned & ToNumber(missing)) != 0) return;
    KsvSetValue(gsv_, KsvValue::kWarnedOnce, warned | ToNumber(missing));
    MSG_report(gsv_, MessageLevel::kWarning, msg::kClusterIndexMissing, TpopToStr(gsv_, op_));
  }

  StatusCode by_word() {
    const bool case_sensitive = op_.code == Operator::kCase || op_.has(Modifier::kCase);
    const FieldId order = cluster(kFwCaseField);
    if (order == kNoField) {
      // Such a table holds its words in upper case.
      if (case_sensitive) warn_once(Missing::kCase);
      Word upper{};
      Uppercpy(gsv_, upper.data(), word_, upper.size());
      return add_exact(upper.data());
    }
    if (case_sensitive) return add_exact(word_);

    std::int32_t position = 0;
    // Here std::max raises an order below kNoField to it, and the search goes by the word column
    // itself. The position is then a row, otherwise an entry of the cluster column, which is why
    // the two are followed differently below.
    ZUM_TRY(FwFindWord(gsv_, table_, std::max(order, kNoField), words_, FwSampleKind::kWords, CompareInAnyCase, word_,
                       &position));
    if (order != kFwConstantColumn) return add_run(order, position);
    // The first walk takes the found row and those before it, the second starts one after, so no
    // row is added twice. With equal words in rows 6 to 9 and the search ending at 7, the first
    // adds 7 and 6, the second 8 and 9.
    ZUM_TRY(add_equal_rows(position, -1));
    return add_equal_rows(position + 1, 1);
  }

  StatusCode by_stem() {
    const FieldId order = cluster(kFwStemField);
    if (order < 0) {
      warn_once(Missing::kStem);
      return by_word();
    }
    std::int32_t position = 0;
    ZUM_TRY(FwFindWord(gsv_, table_, order, words_, FwSampleKind::kStems, CompareWithStem, StemOf(gsv_, word_).data(),
                       &position));
    return add_run(order, position);
  }

  StatusCode by_sound() {
    const FieldId order = cluster(kFwSoundexField);
    if (order < 0) {
      warn_once(Missing::kSoundex);
      return by_word();
    }
    std::int32_t position = 0;
    // The sample tables cover words and stems only, so this search takes in the whole cluster
    // column.
    ZUM_TRY(QDB_find_record(gsv_, table_, order, words_, 0, QDBF_count(gsv_, table_, order), CompareSounds, word_,
                            QdbSearch::kBisect, &position, nullptr));
    return add_run(order, position);
  }

  // Adds a single row, so an exact spelling is taken to occur once in the column. Without a match
  // kQdbNotFound is handed on and nothing is added.
  StatusCode add_exact(const char* key) {
    RecNo row = 0;
    ZUM_TRY(FwFindWord(gsv_, table_, kNoField, words_, FwSampleKind::kWords, CompareExactly, key, &row));
    rows_.push_back(row);
    return kOk;
  }

  StatusCode add_run(FieldId order, std::int32_t position) {
    const StatusCode status =
        QINDEX_each_equal(gsv_, table_, order, position, [&](std::int32_t /*position*/, RecNo row) {
          rows_.push_back(row);
          return rows_.size() < kLongestRun ? kOk : kEnd;
        });
    // A run cut off at kLongestRun counts as a success, whatever status the stop left. Its 10001
    // rows exceed the 9999 of kMaxExpansionRows, so DylWordGroup refuses them; a kLongestRun of
    // 9999 or less would let a cut run pass for a whole one.
    return rows_.size() < kLongestRun ? status : kOk;
  }

  StatusCode add_equal_rows(RecNo row, int step) {
    const std::int32_t count = QDBF_count(gsv_, table_, words_);
    for (; row >= 0 && row < count && rows_.size() < kLongestRun; row += step) {
      Word stored{};
      ZUM_TRY(QDBF_read(gsv_, table_, words_, row, stored.data(), kFwWordBytes - 1));
      if (Stricmp(gsv_, word_, stored.data()) != 0) break;
      rows_.push_back(row);
    }
    return kOk;
  }

  GlobalState* gsv_;
  QdbHandle* table_;
  FieldId words_;
  const char* word_;
  TopicOp op_;
  std::vector<RecNo> rows_;
};

StatusCode SelectMatches(GlobalState* gsv, QdbHandle* table, FieldId words, FwRowRange range, const char* pattern,
                         bool case_sensitive, std::vector<RecNo>* rows) {
  const auto count = static_cast<std::size_t>(range.count());
  std::vector<std::uint8_t> bits(BitArrayBytes(count));
  std::array<std::uint8_t, kSelectionWorkBytes> work{};
  const TopicOp matches(Operator::kMatches, case_sensitive ? Modifier::kCase : Modifiers());
  ZUM_TRY(QDBF_select(gsv, table, words, range.first, range.end, matches, pattern, bits.data(), work));
  for (std::size_t i = 0; i < count; ++i) {
    // Bit i stands for row range.first + i: in a range from 100, bit 3 is row 103. The rows thus
    // come out ascending, and DylWildcard need not sort them.
    if (BitTest(bits.data(), i)) rows->push_back(range.first + static_cast<RecNo>(i));
  }
  return kOk;
}

Heap* HeapOrRoot(GlobalState* gsv, Heap* heap) { return heap != nullptr ? heap : gsv->root_heap; }

}  // namespace

StatusCode DylWordGroup(GlobalState* gsv, QdbHandle* table, FieldId words, const char* word, Heap* heap,
                        FwRowList** out, TopicOp op) {
  *out = nullptr;
  if (words == kNoField) words = QDBN_field_id(gsv, table, kFwWordField);
  if (words < 0) return ReportError(gsv, msg::kWordExpansionFailed, word);

  if (op.code == Operator::kWildcard) {
    const DylOptions options = op.has(Modifier::kCase) ? DylOption::kCaseSensitive : DylOptions();
    const StatusCode status = DylWildcard(gsv, heap, out, table, words, word, options);
    // This failure has been reported already, so it is not reported again; too many words keeps
    // its own code for the caller.
    if (status == kDylRefused) return kFailed;
    if (status == msg::kWildcardTooManyWords) return status;
    if (status != kOk) return ReportError(gsv, msg::kWordExpansionFailed, word);
    if (*out != nullptr) return kOk;
  }
  Expansion expansion(gsv, table, words, word, op);
  // kQdbNotFound is not negative, so an unknown word gets an empty list and no error.
  if (expansion.run() < 0) return ReportError(gsv, msg::kWordExpansionFailed, word);

  std::vector<RecNo>& rows = expansion.rows();
  if (rows.size() > kMaxExpansionRows) {
    return ReportError(gsv, msg::kExpansionTooManyWords, word, rows.size(), TpopToStr(gsv, op));
  }
  // Runs come in the order of the cluster, and add_equal_rows walks downwards first, so the rows
  // are not yet ascending.
  std::sort(rows.begin(), rows.end());
  *out = FwRowListNew(gsv, HeapOrRoot(gsv, heap), rows);
  return *out != nullptr ? kOk : ReportError(gsv, msg::kExpansionNoMemory);
}

StatusCode DylWildcard(GlobalState* gsv, Heap* heap, FwRowList** out, QdbHandle* table, FieldId words,
                       const char* pattern, DylOptions options) {
  *out = nullptr;
  Word prefix{};
  const bool is_prefix = WILD_prefix(pattern, prefix.data(), prefix.size());
  const FwSamples samples = options.has(DylOption::kWithoutSamples) ? FwSamples::kIgnore : FwSamples::kUse;
  FwRowRange range;
  if (const StatusCode status = FwPrefixRange(gsv, table, words, prefix.data(), &range, samples); status != kOk) {
    ReportError(gsv, msg::kPrefixRangeInvalid, pattern, status, QDB_name(gsv, table));
    return kDylRefused;
  }
  if (range.count() == 0) return kOk;

  std::vector<RecNo> rows;
  const bool case_sensitive = options.has(DylOption::kCaseSensitive);
  // FwPrefixRange ignores case, so a pattern that is only a prefix needs no further test unless
  // case matters: the range for "ca" holds CAT as well as cat.
  if (is_prefix && !case_sensitive) {
    rows.resize(static_cast<std::size_t>(range.count()));
    std::iota(rows.begin(), rows.end(), range.first);
  } else if (SelectMatches(gsv, table, words, range, pattern, case_sensitive, &rows) != kOk) {
    ReportError(gsv, msg::kWildcardSelectFailed, pattern);
    return kDylRefused;
  }
  if (rows.empty()) return kOk;

  if (rows.size() > kMaxExpansionRows) {
    return ReportError(gsv, msg::kWildcardTooManyWords, pattern, rows.size(), QDB_name(gsv, table));
  }
  *out = FwRowListNew(gsv, HeapOrRoot(gsv, heap), rows);
  if (*out != nullptr) return kOk;
  ReportError(gsv, msg::kExpansionNoMemory);
  return kDylRefused;
}

}  // namespace zum
