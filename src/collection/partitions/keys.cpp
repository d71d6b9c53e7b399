#include "collection/partitions/keys.h"

#include <algorithm>
#include <numeric>
#include <string_view>
#include <unordered_set>

#include "collection/status/notices.h"
#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "core/values/comparison.h"
#include "engine/partition/partition_set.h"
#include "messages/collections.h"
#include "storage/database/column_values.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"
#include "text/documents/document_table.h"

namespace zum {
namespace {

constexpr std::uint32_t kNoClearance = 0;

/// Whether anybody may see the document of the row. One whose protection cannot be read, which the database has
/// reported, is left out as a hidden one is, so that the other keys are still found.
bool MayBeSeen(GlobalState* gsv, const Partition* partition, RecNo row) {
  std::uint32_t protection = 0;
  const FieldId security = QDBN_find_field(gsv, partition->ddd, kSecurityField);
  if (security >= 0 && QDBF_get_int(gsv, partition->ddd, security, row, &protection) != kOk) return false;
  return row < partition->document_count && TPOP_security_test(kNoClearance, protection);
}

/// `*out` is 0 when the partition has no such document that anybody may see. Deleted rows are passed over, and so is
/// one that is hidden, since another row of the same key may be visible.
StatusCode FindInPartition(GlobalState* gsv, const Partition* partition, FieldId key_field, const char* key,
                           DocId* out) {
  *out = 0;
  RecNo row = 0;
  StatusCode found = QDB_find_value(gsv, partition->ddd, key_field, key, nullptr, &row);
  // The index leads to one row of the key. Only when that is hidden are the others looked for, in a scan.
  for (RecNo start = 0; found == kOk && !MayBeSeen(gsv, partition, row); start = row + 1) {
    found = QDB_find_record(gsv, partition->ddd, kNoField, key_field, start, kQdbAllEntries, nullptr, key,
                            QdbSearch::kScan, nullptr, &row);
  }
  if (found != kOk) return found == kQdbNotFound ? kOk : kFailed;
  *out = partition->base + static_cast<DocId>(row);
  return kOk;
}

/// The first and the last value of the key field's index, which a key must lie between to be found. A partition is
/// mostly of keys that were added together, so that most keys of another batch lie outside, and are not looked for.
class KeyRange {
 public:
  /// Without an index, or when its ends cannot be read, every key may be there.
  KeyRange(GlobalState* gsv, QdbHandle* ddd, FieldId field) : gsv_(gsv) {
    const QdbFieldEntry* entry = QDB_field_entry(gsv, ddd, field);
    QindexInfo info;
    if (entry == nullptr || QINDEX_info(gsv, ddd, *entry, &info) != kOk || info.index_id == kNoField) return;
    const std::int32_t count = QDBF_count(gsv, ddd, field);
    RecNo first = 0;
    RecNo last = 0;
    if (count <= 0 || QdbOrderEntry(gsv, ddd, info.index_id, 0, &first) != kOk ||
        QdbOrderEntry(gsv, ddd, info.index_id, count - 1, &last) != kOk || first_.read(gsv, ddd, field, first) != kOk ||
        last_.read(gsv, ddd, field, last) != kOk) {
      return;
    }
    field_ = entry->field;
    compare_ = QDB_compare_fn(gsv, *field_);
  }

  /// Compares as the search of the index does.
  bool may_hold(const char* key) {
    if (field_ == nullptr) return true;
    key_.assign_as_stored(*field_, QdbValue(key));
    return compare_(gsv_, key_.get(), first_.get()) >= 0 && compare_(gsv_, key_.get(), last_.get()) <= 0;
  }

 private:
  GlobalState* gsv_;
  const QdbField* field_ = nullptr;
  QdbCompareFn compare_ = nullptr;
  QdbHeldValue first_;
  QdbHeldValue last_;
  QdbHeldValue key_;
};

/// Leaves in `unmatched`, which are indexes of `keys`, those that the partition does not have.
StatusCode MatchKeys(GlobalState* gsv, Partition* partition, std::span<const char* const> keys,
                     std::vector<std::size_t>* unmatched, KeyMatches* out) {
  if (!PrtIsUsable(PrtOpen(gsv, partition, PrtNeed::kDocumentTable))) return kFailed;
  const FieldId key_field = QDBN_field_id(gsv, partition->ddd, kKeyField);
  if (key_field < 0) return kOk;
  KeyRange range(gsv, partition->ddd, key_field);
  for (const std::size_t index : *unmatched) {
    if (!range.may_hold(keys[index])) continue;
    DocId& document = out->by_key[index];
    ZUM_TRY(FindInPartition(gsv, partition, key_field, keys[index], &document));
    if (document != 0) out->documents.push_back(document);
  }
  std::erase_if(*unmatched, [&](std::size_t index) { return out->by_key[index] != 0; });
  return kOk;
}

void ReportUnknown(GlobalState* gsv, CollectionHandle* collection, std::span<const char* const> keys,
                   std::span<const std::size_t> unmatched) {
  std::vector<const char*> unknown;
  for (const std::size_t index : unmatched) {
    unknown.push_back(keys[index]);
    ReportError(gsv, msg::kKeyUnknown, keys[index]);
  }
  if (collection != nullptr && !unknown.empty()) AdmnNotifyStrings(gsv, collection, unknown);
}

}  // namespace

StatusCode KeyDocsFind(GlobalState* gsv, CollectionHandle* collection, std::span<const char* const> keys,
                       UnknownKeys unknown, KeyMatches* out) {
  *out = {};
  KeyMatches matches;
  matches.by_key.resize(keys.size());
  std::vector<std::size_t> unmatched(keys.size());
  std::iota(unmatched.begin(), unmatched.end(), 0);
  std::erase_if(unmatched, [&](std::size_t index) { return keys[index] == nullptr; });
  // In this order, one lookup finds the blocks of the one before still in the cache.
  std::stable_sort(unmatched.begin(), unmatched.end(),
                   [&](std::size_t a, std::size_t b) { return Stricmp(gsv, keys[a], keys[b]) < 0; });

  std::uint32_t cursor = 0;
  while (Partition* partition = !unmatched.empty() ? PrtListNext(gsv, &cursor) : nullptr) {
    const bool wanted = collection != nullptr ? partition->collection == collection : partition->collection != nullptr;
    if (wanted && MatchKeys(gsv, partition, keys, &unmatched, &matches) != kOk) return kFailed;
  }
  if (unknown == UnknownKeys::kReport) ReportUnknown(gsv, collection, keys, unmatched);

  std::unordered_set<std::string_view> seen;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (matches.by_key[i] != 0 && !seen.insert(keys[i]).second) matches.by_key[i] = 0;
  }
  *out = std::move(matches);
  return kOk;
}

}  // namespace zum
