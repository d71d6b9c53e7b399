/*
 * Bisects the sorted words, after narrowing the range by the samples where it can. FwFindWord
 * looks for one key; FwPrefixRange runs two searches that never report a match, and takes the rows
 * between the two edges at which they end.
 */
#include "engine/words/lookup.h"

#include <algorithm>
#include <cstring>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/word_index.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

int ComparePrefix(GlobalState* gsv, const QdbValue& prefix, const QdbValue& word) {
  return Strnicmp(gsv, prefix.text.data(), word.text.data(), prefix.text.size());
}

// These never answer 0, so that a search with them ends at the edge of the words that begin with the prefix.
int BeforeAllWithPrefix(GlobalState* gsv, const QdbValue& prefix, const QdbValue& word) {
  return ComparePrefix(gsv, prefix, word) <= 0 ? -1 : 1;
}
int AfterAllWithPrefix(GlobalState* gsv, const QdbValue& prefix, const QdbValue& word) {
  return ComparePrefix(gsv, prefix, word) < 0 ? -1 : 1;
}

StatusCode Bisect(GlobalState* gsv, QdbHandle* did, FieldId order, FieldId words, FwRowRange range,
                  QdbCompareFn compare, const char* key, std::int32_t* position) {
  const StatusCode status = QDB_find_record(gsv, did, order, words, range.first, range.count(), compare, key,
                                            QdbSearch::kBisect, position, nullptr);
  // With nothing before the key in a range from 100, this gives 99 at the least. FwPrefixRange
  // needs that floor to find `last` equal to `before` when no word has the prefix.
  if (status == kQdbNotFound) *position = std::max(*position, range.first - 1);
  return status;
}

}  // namespace

StatusCode FwFindWord(GlobalState* gsv, QdbHandle* did, FieldId order, FieldId words, FwSampleKind kind,
                      QdbCompareFn compare, const char* key, std::int32_t* position) {
  FwRowRange range = {0, QDBF_count(gsv, did, words)};
  if (range.end < 0) return kFailed;
  // The ending zero counts, so a sample CAT differs from the key CA and narrows the range.
  // FwPrefixRange leaves the zero out, because CAT must count as equal to the prefix there.
  ZUM_TRY(FwSampleNarrow(gsv, did, kind, key, std::strlen(key) + 1, &range));
  return Bisect(gsv, did, order, words, range, compare, key, position);
}

StatusCode FwPrefixRange(GlobalState* gsv, QdbHandle* did, FieldId words, const char* prefix, FwRowRange* out,
                         FwSamples samples) {
  *out = {};
  FwRowRange range = {0, QDBF_count(gsv, did, words)};
  if (range.end < 0) return ReportError(gsv, msg::kPrefixStartFailed, prefix);
  if (*prefix == '\0') {
    *out = range;
    return kOk;
  }

  RecNo before = 0;
  if ((samples == FwSamples::kUse &&
       FwSampleNarrow(gsv, did, FwSampleKind::kWords, prefix, std::strlen(prefix), &range) != kOk) ||
      Bisect(gsv, did, kNoField, words, range, BeforeAllWithPrefix, prefix, &before) < 0) {
    return ReportError(gsv, msg::kPrefixStartFailed, prefix);
  }
  range.first = before + 1;
  RecNo last = 0;
  if (Bisect(gsv, did, kNoField, words, range, AfterAllWithPrefix, prefix, &last) < 0) {
    return ReportError(gsv, msg::kPrefixEndFailed, prefix);
  }
  // For "ca" in AB, CAR, CAT, DOG the first search gives 0 and the second, from row 1, gives 2,
  // which makes the rows {1, 3}.
  if (last > before) *out = {range.first, last + 1};
  return kOk;
}

}  // namespace zum
