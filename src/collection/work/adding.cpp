// Adding documents by their keys or from a bulk file. Each batch makes one partition.
#include <algorithm>
#include <optional>

#include "collection/partitions/descriptor.h"
#include "collection/work/bulk_file.h"
#include "collection/work/executors.h"
#include "collection/work/new_partition.h"
#include "collection/work/progress.h"
#include "core/runtime/message.h"
#include "messages/collection_work.h"
#include "messages/collections.h"
#include "storage/database/fields.h"
#include "text/bulk/record_writer.h"
#include "text/documents/document_table.h"

namespace zum {
namespace {

/// Listing the documents counts as so much of the work; the rest is indexing them.
constexpr int kPercentListed = 20;
// A step must exceed this, so `ListKeys` moves by at least 6 points: with 1000 keys it tells of 6,
// 12 and 18 percent, at rows 300, 600 and 900.
constexpr int kLeastProgressStep = 5;

// Writes one row for each key, in the order given, so a row's number is the key's index. The key
// and id fields must exist; the reference to the text is stored only when the table has columns
// for it.
StatusCode ListKeys(GlobalState* gsv, QdbHandle* ddd, std::span<const std::string> keys, const WorkProgress& progress) {
  const FieldId key_field = QDBN_field_id(gsv, ddd, kKeyField);
  const FieldId id_field = QDBN_field_id(gsv, ddd, kDocIdField);
  if (key_field < 0 || id_field < 0) return kFailed;
  const std::optional<FileColumns> text = MetaFieldColumns(gsv, ddd, FieldNameForm::kField, kTextField);

  int told = 0;
  for (RecNo row = 0; row < std::ssize(keys); ++row) {
    const char* key = keys[row].c_str();
    ZUM_TRY(QDBF_write_string(gsv, ddd, key_field, row, key));
    ZUM_TRY(QDBF_set_int(gsv, ddd, id_field, row, 0));
    if (text) ZUM_TRY(MetaStoreFileRef(gsv, ddd, row, key, *text));
    if (const int percent = row * kPercentListed / static_cast<int>(keys.size()); percent > told + kLeastProgressStep) {
      told = percent;
      progress.tell(percent);
    }
  }
  return kOk;
}

/// Lists records until the table has `wanted` rows; `kEnd` when the file ends first.
StatusCode ListRecords(GlobalState* gsv, const CollectionHandle* collection, Dstr* stream, MetaReader* reader,
                       QdbHandle* ddd, std::int32_t wanted) {
  StatusCode status = kOk;
  while (status == kOk && reader->row < wanted) {
    status = MetaReadAddRecord(gsv, stream, reader);
    if (status != kOk && status != kEnd) return kFailed;
    // A read can give a record together with `kEnd`. The lines are therefore looked at before the
    // status ends the loop, or the last record would be lost.
    if (reader->lines.empty()) continue;
    // A record with no key, or with several, is reported and skipped. `row` stays where it is, so
    // the table gets no gap and the record does not count towards `wanted`.
    if (reader->key_count != 1) {
      ReportError(gsv, msg::kBulkRecordWithoutKey, collection->path, reader->source, reader->position);
      continue;
    }
    MSG_report(gsv, MessageLevel::kInfo, msg::kBulkRecordRead, reader->row + 1, kKeyField, reader->key);
    if (QDBN_set_int(gsv, ddd, kDocIdField, reader->row, 0) != kOk || MetaWriteRecord(gsv, ddd, reader) != kOk) {
      return kFailed;
    }
    ++reader->row;
  }
  return status;
}

/// Says nothing of what it finds, which the next batch will read again. An error is such a find.
bool HasAnotherRecord(GlobalState* gsv, Dstr* stream, MetaReader* reader) {
  const ScopedSilence silence(gsv);
  for (;;) {
    const StatusCode status = MetaReadAddRecord(gsv, stream, reader);
    if (!reader->lines.empty()) return true;
    if (status != kOk) return status != kEnd;
  }
}

/// What is left of the file once the reader's rows are added.
BulkRange Remainder(GlobalState* gsv, BulkRange bulk, Dstr* stream, MetaReader* reader, bool file_has_ended) {
  // Taken before `HasAnotherRecord` reads on and moves the reader: the next batch has to start
  // with the record that is only looked at here.
  const std::int32_t position = reader->position;
  const bool wants_more = bulk.limit <= 0 || reader->row < bulk.limit;
  const bool goes_on = !file_has_ended && wants_more && HasAnotherRecord(gsv, stream, reader);
  bulk.start = goes_on ? position : kBulkFinished;
  // A limit of 100 with 40 rows added leaves 60. Without a limit the difference is not positive
  // and becomes 0, which again means no limit. A limit that is used up cannot turn into that 0,
  // because `wants_more` has then already ended the work.
  bulk.limit = goes_on ? std::max(bulk.limit - reader->row, 0) : 0;
  return bulk;
}

}  // namespace

StatusCode AddDocuments(GlobalState* gsv, CollectionHandle* collection, std::uint32_t partition,
                        std::span<const std::string> keys) {
  const WorkProgress progress(gsv, collection, ProgressOperation::kAdd);
  NewPartition made(gsv, collection, partition);
  if (made.AddPartitionOpen(keys.size()) != kOk || ListKeys(gsv, made.ddd(), keys, progress) != kOk) return made.fail();
  progress.tell(kPercentListed);
  return made.AddPartitionFinish() == kOk ? kOk : made.fail();
}

StatusCode BulkAdd(GlobalState* gsv, CollectionHandle* collection, WorkBatch* batch) {
  const BulkRange asked = batch->bulk;
  MSG_report(gsv, MessageLevel::kStatus, msg::kBulkAddBegins, collection->path, batch->partition, batch->items.front(),
             asked.start, asked.limit);
  const WorkProgress progress(gsv, collection, ProgressOperation::kAdd);
  ScopedDstr stream(gsv);
  MetaReader reader;
  if (!OpenBulkFile(gsv, collection, batch, &stream, &reader)) return kOk;

  // With `max_new_docs` at 200 and a limit of 500, this batch takes up to 200 rows, and a full
  // batch leaves 300 to `Remainder`. A setting of 0 still lets each batch add one row.
  const std::int32_t most = std::max<std::int32_t>(collection->mode->max_new_docs, 1);
  const std::int32_t wanted = asked.limit > 0 ? std::min(asked.limit, most) : most;
  NewPartition made(gsv, collection, batch->partition);
  if (made.AddPartitionOpen(wanted) != kOk) return made.fail();
  const StatusCode listed = ListRecords(gsv, collection, stream.get(), &reader, made.ddd(), wanted);
  if (listed == kFailed) return made.fail();
  batch->extra = reader.row;
  // No rows means that the file was read to its end without a usable record, so the batch is given
  // up and not treated as failed.
  if (batch->extra == 0) {
    made.discard();
    ReportError(gsv, msg::kBulkFileAddsNothing, collection->path, reader.source);
    GiveUpBulkFile(batch);
    return kOk;
  }
  // `Remainder` may read further, so it has to come before the stream is closed.
  batch->bulk = Remainder(gsv, asked, stream.get(), &reader, listed == kEnd);
  stream.reset();
  progress.tell(kPercentListed);
  return made.AddPartitionFinish() == kOk ? kOk : made.fail();
}

StatusCode PddAddPartition(GlobalState* gsv, CollectionHandle* collection, std::uint32_t partition) {
  const std::string path = PddPartitionPath(gsv, collection, partition);
  if (PddAppend(gsv, collection, {&path, 1}) == kOk && PddWrite(gsv, collection) == kOk) return kOk;
  // Either failure can leave the descriptor in memory with a partition that the file does not
  // list, so it is not kept open.
  PddClose(gsv, collection);
  return kFailed;
}

}  // namespace zum
