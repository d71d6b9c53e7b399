// Rows 1 and 2 of FWIDX describe the table of the words and that of the stems: u8 order (0: none), u16 first row.
//
// A table of order n is a complete binary tree of 2^n - 1 samples in pre-order. A node that covers the positions
// [lo, hi) tells a prefix of the key at (lo + hi) / 2 in three bytes, in which a character of 0 is none:
//
//     a b c       a from 9 on: these characters
//     k b c       k from 1 to 8: the whole prefix of the node k levels up, then b, even if that is 0, and c
//     0 km c      the first m characters of the prefix k levels up, then c; k and m have four bits each
#include "engine/words/samples.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/bytes.h"
#include "core/base/characters.h"
#include "core/language/language.h"
#include "core/runtime/heap_vector.h"
#include "core/runtime/message.h"
#include "engine/partition/index_header.h"
#include "engine/postings/columns.h"
#include "messages/word_index.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

constexpr std::int32_t kLeastWords = 4096;
constexpr std::int32_t kLeastLeafRows = 20;
constexpr int kLeastOrder = 4;
constexpr int kGreatestOrder = 13;
constexpr RecNo kFirstTableRow = 16;

constexpr std::size_t kSampleBytes = 3;
constexpr std::size_t kLongestKey = 31;
constexpr std::uint8_t kLeastPlainByte = 9;
constexpr std::size_t kFarthestExtended = 7;
constexpr int kLevelShift = 4;
constexpr std::size_t kMostShared = 15;

using Sample = std::array<std::uint8_t, kSampleBytes>;
/// The prefixes of a node's ancestors, the root's first.
using Ancestors = std::span<const std::string>;

struct TableHeader {
  int order = 0;
  RecNo first_row = 0;

  RecNo end_row() const { return order != 0 ? first_row + (1 << order) : 0; }
};

RecNo HeaderRow(FwSampleKind kind) { return 1 + ToNumber(kind); }

StatusCode ReadHeader(GlobalState* gsv, QdbHandle* did, FieldId column, FwSampleKind kind, TableHeader* out) {
  *out = {};
  if (column < 0 || QDBF_count(gsv, did, column) <= HeaderRow(kind)) return kOk;
  Sample row{};
  ZUM_TRY(QDBF_read(gsv, did, column, HeaderRow(kind), row.data(), kSampleBytes));
  if (row[0] <= kGreatestOrder) *out = {row[0], LoadU16(&row[1])};
  return kOk;
}

std::string_view AncestorPrefix(Ancestors ancestors, std::size_t levels_up) {
  return levels_up >= 1 && levels_up <= ancestors.size() ? ancestors[ancestors.size() - levels_up] : std::string_view();
}

std::string KnownPrefix(const Sample& sample, Ancestors ancestors) {
  const auto [first, second, third] = sample;
  std::string prefix;
  if (first >= kLeastPlainByte) {
    prefix += static_cast<char>(first);
    if (second == 0) return prefix;
    prefix += static_cast<char>(second);
  } else if (first != 0) {
    prefix = AncestorPrefix(ancestors, first);
    prefix += static_cast<char>(second);
  } else {
    prefix = AncestorPrefix(ancestors, second >> kLevelShift).substr(0, second & kMostShared);
  }
  if (third != 0) prefix += static_cast<char>(third);
  return prefix;
}

/// The form that tells the most of `key`.
Sample MakeSample(std::string_view key, Ancestors ancestors) {
  const auto at = [&](std::size_t i) { return i < key.size() ? ByteOf(key[i]) : std::uint8_t{0}; };
  // A key that begins with the mark of another form is told by that one character, after an empty shared part.
  Sample sample = at(0) >= kLeastPlainByte ? Sample{at(0), at(1), at(2)} : Sample{0, 0, at(0)};
  std::size_t known = std::min(key.size(), kSampleBytes);

  for (std::size_t up = 1; up <= ancestors.size() && known < key.size(); ++up) {
    const std::string_view prefix = AncestorPrefix(ancestors, up);
    const std::size_t length = prefix.size();
    const auto agreed = static_cast<std::size_t>(
        std::mismatch(key.begin(), key.end(), prefix.begin(), prefix.end()).first - key.begin());
    if (known < length + 2 && up <= kFarthestExtended && agreed == length) {
      sample = {static_cast<std::uint8_t>(up), at(length), at(length + 1)};
    } else if (known <= agreed && known <= kMostShared) {
      const std::size_t shared = std::min(agreed, kMostShared);
      sample = {0, static_cast<std::uint8_t>(up << kLevelShift | shared),
                shared < kMostShared ? at(shared) : std::uint8_t{0}};
    } else {
      continue;
    }
    known = KnownPrefix(sample, ancestors).size();
  }
  return sample;
}

class TreeBuilder {
 public:
  /// `stems` is `kNoField` for the table of the words.
  TreeBuilder(GlobalState* gsv, QdbHandle* did, FieldId words, FieldId stems)
      : gsv_(gsv), did_(did), words_(words), stems_(stems), samples_(gsv, gsv->root_heap) {}

  /// Appends the tree over [low, high).
  StatusCode build(RecNo low, RecNo high, int levels) {
    if (levels == 0) return kOk;
    const RecNo middle = low + (high - low) / 2;
    Word key{};
    ZUM_TRY(read_key(middle, &key));
    const Sample sample = MakeSample(std::string_view(key.data()).substr(0, kLongestKey), path_);
    if (samples_.push_back(sample) != kOk) return ReportError(gsv_, msg::kPostingsNoMemory);

    path_.push_back(KnownPrefix(sample, path_));
    ZUM_TRY(build(low, middle, levels - 1));
    ZUM_TRY(build(middle, high, levels - 1));
    path_.pop_back();
    return kOk;
  }

  std::span<const Sample> samples() const { return samples_.span(); }

 private:
  using Word = std::array<char, kFwWordBytes>;

  // The whole word is read, because the stem of a cut word would not sort where the word's own does.
  StatusCode read_key(RecNo position, Word* key) const {
    RecNo entry = position;
    if (stems_ != kNoField) ZUM_TRY(QDBF_get_int(gsv_, did_, stems_, position, &entry));
    Word word{};
    ZUM_TRY(QDBF_read(gsv_, did_, words_, stems_ != kNoField ? QdbEntryRecord(entry) : entry, word.data(),
                      kFwWordBytes - 1));
    if (stems_ == kNoField || STR_stem(gsv_, key->data(), word.data(), key->size()) < 0) {
      Uppercpy(gsv_, key->data(), word.data(), key->size());
    }
    return kOk;
  }

  GlobalState* gsv_;
  QdbHandle* did_;
  FieldId words_;
  FieldId stems_;
  HeapVector<Sample> samples_;
  std::vector<std::string> path_;
};

int AutomaticOrder(std::int32_t word_count) {
  int order = kGreatestOrder;
  while (order > 0 && word_count >> order < kLeastLeafRows) {
    --order;
  }
  return order;
}

/// The row from which a table of a kind that the index lacks may be stored.
StatusCode FindRoom(GlobalState* gsv, QdbHandle* did, FieldId column, FwSampleKind kind, RecNo* first_row) {
  ZUM_TRY(QDBF_grow(gsv, did, column, kFirstTableRow));
  *first_row = kFirstTableRow;
  for (const FwSampleKind present : {FwSampleKind::kWords, FwSampleKind::kStems}) {
    TableHeader header;
    ZUM_TRY(ReadHeader(gsv, did, column, present, &header));
    if (present == kind && header.order != 0) return ReportError(gsv, msg::kSampleTableExists);
    *first_row = std::max(*first_row, header.end_row());
  }
  return kOk;
}

// The header comes last, so that a failure leaves no table rather than half of one.
StatusCode WriteTable(GlobalState* gsv, QdbHandle* did, FieldId column, FwSampleKind kind, const TableHeader& header,
                      std::span<const Sample> samples) {
  const RecNo end = header.first_row + static_cast<RecNo>(samples.size());
  ZUM_TRY(QDBF_grow(gsv, did, column, header.first_row));
  ZUM_TRY(QDBF_write_range(gsv, did, column, header.first_row, end, samples.data(),
                           static_cast<std::int32_t>(samples.size_bytes())));
  Sample row = {static_cast<std::uint8_t>(header.order)};
  StoreU16(&row[1], static_cast<std::uint16_t>(header.first_row));
  return QDBF_write(gsv, did, column, HeaderRow(kind), row.data(), kSampleBytes);
}

/// Walks from the root to a leaf. Every node whose prefix differs from the key bounds the range from its side.
struct Descent {
  enum class Side : bool { kLeft, kRight };

  GlobalState* gsv;
  QdbHandle* did;
  FieldId column;
  TableHeader header;
  const char* key;
  std::size_t length;
  bool met_equal = false;

  StatusCode run(FwRowRange covered, Side when_equal, FwRowRange* range) {
    std::array<std::string, kGreatestOrder> path;
    RecNo row = header.first_row;
    for (std::size_t level = 0; level < static_cast<std::size_t>(header.order); ++level) {
      Sample sample{};
      ZUM_TRY(QDBF_read(gsv, did, column, row, sample.data(), kSampleBytes));
      const std::string& prefix = path[level] = KnownPrefix(sample, Ancestors(path).first(level));
      const int order = Strnicmp(gsv, key, prefix.c_str(), std::min(prefix.size(), length));

      const RecNo middle = covered.first + covered.count() / 2;
      if (order < 0) range->end = std::min(range->end, middle);
      if (order > 0) range->first = std::max(range->first, middle);
      met_equal = met_equal || order == 0;
      if (order < 0 || (order == 0 && when_equal == Side::kLeft)) {
        covered.end = middle;
        ++row;
      } else {
        covered.first = middle;
        row += (1 << header.order) >> (level + 1);
      }
    }
    return kOk;
  }
};

}  // namespace

StatusCode FwIndexBuild(GlobalState* gsv, QdbHandle* did, bool with_stems) {
  if (QDBN_find_field(gsv, did, kIndexHeaderField) < 0) return kOk;
  ZUM_TRY(FwSampleTableBuild(gsv, did, FwSampleKind::kWords));
  return with_stems ? FwSampleTableBuild(gsv, did, FwSampleKind::kStems) : kOk;
}

StatusCode FwSampleTableBuild(GlobalState* gsv, QdbHandle* did, FwSampleKind kind, int order) {
  const FieldId words = QDBN_field_id(gsv, did, kFwWordField);
  const FieldId column = QDBN_field_id(gsv, did, kIndexHeaderField);
  if (words < 0 || column < 0) return kFailed;
  const std::int32_t word_count = QDBF_count(gsv, did, words);
  TableHeader header = {.order = order != 0 ? std::min(order, kGreatestOrder) : AutomaticOrder(word_count)};
  if (word_count < kLeastWords || header.order < kLeastOrder) return kOk;

  FieldId stems = kNoField;
  if (kind == FwSampleKind::kStems) {
    stems = QDBN_field_id(gsv, did, kFwStemField);
    if (stems < 0) return kFailed;
  } else if (kind != FwSampleKind::kWords) {
    return ReportError(gsv, msg::kSampleKindInvalid, ToNumber(kind));
  }
  ZUM_TRY(FindRoom(gsv, did, column, kind, &header.first_row));
  TreeBuilder builder(gsv, did, words, stems);
  ZUM_TRY(builder.build(0, word_count, header.order));
  return WriteTable(gsv, did, column, kind, header, builder.samples());
}

StatusCode FwSampleNarrow(GlobalState* gsv, QdbHandle* did, FwSampleKind kind, const char* key, std::size_t length,
                          FwRowRange* range) {
  const FwRowRange all = *range;
  if (all.count() < kLeastWords) return kOk;
  // A sampled key that seems to end at the longest length may only have been cut there.
  Descent descent = {gsv, did, QDBN_find_field(gsv, did, kIndexHeaderField), {}, key, std::min(length, kLongestKey)};
  ZUM_TRY(ReadHeader(gsv, did, descent.column, kind, &descent.header));
  ZUM_TRY(descent.run(all, Descent::Side::kLeft, range));
  if (descent.met_equal) ZUM_TRY(descent.run(all, Descent::Side::kRight, range));
  // Samples that contradict each other are damaged, and the words can be found without them.
  if (range->count() < 0) *range = all;
  return kOk;
}

}  // namespace zum
