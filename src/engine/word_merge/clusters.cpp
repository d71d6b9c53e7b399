/*
 * Makes, checks and writes the cluster columns of a word index, which list its rows by a key such
 * as the stem or sound of the word. `ClusterWords` computes a `ClusterKey` for each word, sorts
 * the keys and marks where one run of equal keys gives way to the next; `WriteClusters` stores
 * such entries in batches. The merge of existing columns uses the same keys, the same stem room
 * and `CompareWords`, so a change to the order here must hold there too.
 */
#include "engine/word_merge/clusters.h"

#include <algorithm>

#include "core/base/bytes.h"
#include "core/language/language.h"
#include "core/runtime/message.h"
#include "core/runtime/yield.h"
#include "engine/word_merge/maintenance.h"
#include "messages/merging.h"
#include "storage/database/column_values.h"
#include "storage/database/database.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

constexpr std::size_t kWordsBetweenYields = 64;
constexpr std::size_t kEntriesPerWrite = 4096;

}  // namespace

void ClusterKey::compute(GlobalState* gsv, IndexPart kind, const char* word, std::size_t stem_room) {
  if (kind == IndexPart::kSoundClusters) {
    // A sound is compared by its code alone, so the text is left empty and cannot separate two
    // words.
    rank_ = gsv->language.Soundex(gsv, word);
    text_[0] = '\0';
    return;
  }
  // A word that cannot be stemmed falls back to its uppercase form, which is also the key of the
  // case clusters.
  const bool stemmed = kind == IndexPart::kStemClusters && STR_stem(gsv, text_.data(), word, stem_room) >= 0;
  if (!stemmed) Uppercpy(gsv, text_.data(), word, text_.size());
  rank_ = OrderedWordOf(gsv, text_.data(), 0).rank;
}

std::size_t StemRoom(GlobalState* gsv, QdbHandle* table, FieldId word_field) {
  const std::int32_t width = QDBF_width(gsv, table, word_field);
  // One byte more than the column's width, for the terminating null: a width of 20 gives 21, at
  // most `kFwWordBytes`.
  return width > 0 ? std::min<std::size_t>(width + 1, kFwWordBytes) : kFwWordBytes;
}

IndexParts WithoutMissingClusters(GlobalState* gsv, QdbHandle* table, IndexParts parts) {
  for (const ClusterKind& kind : kClusterKinds) {
    if (FwColumnState(gsv, table, kind.column) < 0) parts.clear(kind.part);
  }
  return parts;
}

StatusCode ClustersCheck(GlobalState* gsv, QdbHandle* table) {
  const std::int32_t rows = QDBN_count(gsv, table, kFwWordField);
  if (rows < 0) return kFailed;
  for (const ClusterKind& kind : kClusterKinds) {
    const FieldId column = FwClusterColumn(gsv, table, rows, kind.column);
    if (column < 0) continue;
    ZUM_TRY(QdbEachInteger(gsv, table, column, 0, rows, [&](RecNo entry, std::int32_t value) {
      const RecNo row = QdbEntryRecord(value);
      if (row >= 0 && row < rows) return kOk;
      return ReportFailure(gsv, msg::kClusterColumnDamaged, QDB_path(gsv, table), kind.column, entry);
    }));
  }
  return kOk;
}

StatusCode ClusterWords(GlobalState* gsv, QdbHandle* table, FieldId word_field, const TextList& words, IndexPart kind,
                        ClusterEntries* out) {
  // An entry holds the row and the run mark in one number. With at most `kQdbRunMark` words, the
  // highest row is one below the mark and leaves its bit free.
  if (words.size() > kQdbRunMark) return ReportFailure(gsv, msg::kTooManyDistinctWords, kQdbRunMark);
  const std::size_t stem_room = StemRoom(gsv, table, word_field);

  // The keys' texts stay in one block, to which the ordered keys point.
  TextList texts;
  std::vector<OrderedWord> keys(words.size());
  ClusterKey key;
  for (std::uint32_t row = 0; row < words.size(); ++row) {
    if (row % kWordsBetweenYields == 0) {
      if (UTL_yield(gsv, YieldPoint::kIndexComputation) != 0 || LetTasksRun(gsv) != kOk) return kFailed;
    }
    key.compute(gsv, kind, words[row], stem_room);
    keys[row] = key.ordered(row);
    // The ordered key points at text inside `key`, which the next word overwrites, so the text is
    // copied out.
    if (kind != IndexPart::kSoundClusters) texts.push_back(keys[row].text);
  }
  // The pointers are set after all texts are in, since the block may move as it grows. For sounds
  // the loop does nothing: the keys go on pointing at the empty text in `key`, which lasts until
  // the function returns.
  for (std::uint32_t row = 0; row < texts.size(); ++row)
    keys[row].text = texts[row];
  SortWords(gsv, keys);

  out->resize(keys.size());
  std::uint32_t mark = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // If rows 4 and 7 share a key and row 2 has a later one, the entries are 4, 7 and 2 with the
    // mark.
    if (i > 0 && CompareWords(gsv, keys[i - 1], keys[i]) != 0) mark ^= kQdbRunMark;
    (*out)[i] = keys[i].item | mark;
  }
  return kOk;
}

StatusCode WriteClusters(GlobalState* gsv, QdbHandle* table, const char* column, std::span<const std::uint32_t> entries,
                         RecNo first) {
  const FieldId field = QDBN_field_id(gsv, table, column);
  const std::int32_t width = field >= 0 ? QDBF_width(gsv, table, field) : kFailed;
  if (width < 0) return kFailed;
  std::vector<std::uint8_t> bytes;
  for (std::size_t done = 0; done < entries.size(); done += kEntriesPerWrite) {
    const std::size_t count = std::min(kEntriesPerWrite, entries.size() - done);
    bytes.assign(count * width, 0);
    for (std::size_t i = 0; i < count; ++i)
      StoreUnsigned(bytes.data() + i * width, std::min(width, kQdbIntBytes), entries[done + i]);
    // `first` lets a caller append batch by batch, as the merge does. Here 5000 entries go out as
    // 4096 and then 904.
    const RecNo start = first + static_cast<RecNo>(done);
    ZUM_TRY(QDBF_write_range(gsv, table, field, start, start + static_cast<RecNo>(count), bytes.data(),
                             static_cast<std::int32_t>(bytes.size())));
  }
  return kOk;
}

}  // namespace zum
