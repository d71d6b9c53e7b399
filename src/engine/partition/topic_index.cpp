/*
 * Stores and finds the results of topics for one partition, a row for each topic. `XidLookup`
 * decides whether a stored row can serve, and otherwise whether the caller's fresh result may be
 * handed to `XidStore`. Rows are stored without the zero bytes at their ends, and the flag column
 * holds what is needed to put them back. The topic's stamp ties a row to the version of the topic
 * that it was evaluated for.
 */
#include "engine/partition/topic_index.h"

#include <algorithm>

#include "messages/partitions.h"
#include "storage/database/fields.h"
#include "topic/programs/program.h"
#include "topic/sets/overlay.h"

namespace zum {
namespace {

// The top bit tells the form and the rest is the offset: scores that start at byte 5 give 0x8005,
// bits that start there give 0x0005.
constexpr std::uint16_t kScoresFlag = 0x8000;
// No stored offset can produce this value: a start is at most 0x7FFE, which with the scores flag
// makes 0xFFFE.
constexpr std::uint16_t kNothingFound = 0xFFFF;

/// A later start would run into the flag, so the zero bytes beyond this one are stored.
constexpr std::size_t kLatestStart = 0x7FFE;

// Row 0 belongs to the header, so an IID must be above 0 to have a row of its own.
bool IsIndexed(const EvalProgram& node, const TopicIndexReader& reader) {
  return node.iid > 0 && reader.table != nullptr;
}

}  // namespace

StatusCode PrtTopicIndexStamp(GlobalState* gsv, QdbHandle* table, TopicSetRole kind, std::uint16_t document_count,
                              const char* name, std::uint32_t did_stamp) {
  const bool written = QDBN_set_int(gsv, table, kTopicIndexCountField, 0, document_count) == kOk &&
                       QDBN_write_string(gsv, table, kTopicIndexNameField, 0, name) == kOk &&
                       TopStampWrite(gsv, table, kind, did_stamp) == kOk;
  return written ? kOk : msg::kSystemTopicIndexUnusable;
}

StatusCode XidReaderOpen(GlobalState* gsv, TopicIndexReader* reader, QdbHandle* table) {
  *reader = {.result = QDBN_field_id(gsv, table, "TINV"),
             .stamp = QDBN_field_id(gsv, table, "STAMP"),
             .flag = QDBN_field_id(gsv, table, "FLAG")};
  // The table is set only once the three columns are known. After a failure it therefore stays
  // null, which `IsIndexed` takes for a closed reader.
  if (reader->result < 0 || reader->stamp < 0 || reader->flag < 0) return kFailed;
  reader->table = table;
  reader->record_count = QDBF_count(gsv, table, reader->result);
  return kOk;
}

StatusCode XidRowInfo(GlobalState* gsv, const TopicIndexReader& reader, RecNo row, XidRow* out) {
  *out = {};
  if (row >= reader.record_count) return kOk;
  std::int32_t stamp = 0;
  std::int32_t stored_flag = 0;
  const std::int32_t size = QDBF_size(gsv, reader.table, reader.result, row);
  if (size < 0 || QDBF_get_int(gsv, reader.table, reader.stamp, row, &stamp) != kOk ||
      QDBF_get_int(gsv, reader.table, reader.flag, row, &stored_flag) != kOk) {
    return kFailed;
  }
  // Narrowed to 16 bits first, so that the mark for an empty result matches whether the column
  // yields it as 65535 or as -1.
  const auto flag = static_cast<std::uint16_t>(stored_flag);
  out->stamp = static_cast<std::int16_t>(stamp);
  out->empty = flag == kNothingFound;
  // A row that only fills a gap has size 0 too. What tells an empty result from it is the flag
  // 0xFFFF.
  out->written = out->empty || size > 0;
  if (!out->empty) {
    out->form = (flag & kScoresFlag) != 0 ? XidForm::kScores : XidForm::kBits;
    out->offset = static_cast<std::uint16_t>(flag & ~kScoresFlag);
  }
  return kOk;
}

StatusCode XidRowRead(GlobalState* gsv, const TopicIndexReader& reader, RecNo row, const XidRow& info,
                      std::span<std::uint8_t> out) {
  // The zero bytes cut off at both ends are not stored, so they must be put back here; the read
  // fills only the part from the offset on.
  std::fill(out.begin(), out.end(), 0);
  if (info.empty || info.offset >= out.size()) return kOk;
  const std::span<std::uint8_t> room = out.subspan(info.offset);
  const StatusCode status =
      QDBF_read_huge(gsv, reader.table, reader.result, row, room.data(), static_cast<std::int32_t>(room.size()));
  return status == kOk ? kOk : kFailed;
}

StatusCode XidRowWrite(GlobalState* gsv, TopicIndexReader* reader, RecNo row, std::int16_t stamp,
                       const XidResult& result) {
  // For the bytes 00 00 05 07 00, `end` becomes 4 and `start` 2, so 05 07 is stored with flag 2,
  // or 0x8002 for scores. When all bytes are zero, `end` is 0, nothing is stored and the flag is
  // 0xFFFF.
  std::size_t end = result.bytes.size();
  while (end > 0 && result.bytes[end - 1] == 0)
    --end;
  std::size_t start = 0;
  while (start < std::min(end, kLatestStart) && result.bytes[start] == 0)
    ++start;
  const std::int32_t form = result.form == XidForm::kScores ? kScoresFlag : 0;
  const std::int32_t flag = end == 0 ? kNothingFound : form | static_cast<std::int32_t>(start);

  QdbHandle* table = reader->table;
  if (QDBF_grow(gsv, table, reader->result, row) != kOk) return kFailed;
  // Counted before the writes, so that the owner also flushes after a row that failed halfway.
  ++reader->rows_written;
  // The stamp comes last: until then the row is not taken for the topic's current one.
  const bool written = QDBF_write_huge(gsv, table, reader->result, row, result.bytes.data() + start,
                                       static_cast<std::int32_t>(end - start)) == kOk &&
                       QDBF_set_int(gsv, table, reader->flag, row, flag) == kOk &&
                       QDBF_set_int(gsv, table, reader->stamp, row, stamp) == kOk;
  // Growing may have added rows even when a write failed. With the old count, `XidRowInfo` would
  // take the new row for one beyond the table.
  reader->record_count = QDBF_count(gsv, table, reader->result);
  return written ? kOk : kFailed;
}

StatusCode XidLookup(GlobalState* gsv, const EvalProgram& node, const TopicIndexReader& reader, XidUse use,
                     const XidResult& result) {
  if (!IsIndexed(node, reader)) return kXidEvaluate;
  XidRow row;
  ZUM_TRY(XidRowInfo(gsv, reader, node.iid, &row));
  if (row.written && row.stamp == node.stamp) {
    // A current row in the other form is neither converted nor replaced: the topic is evaluated
    // and the row stays as it is. An empty row has no form that could differ.
    return row.empty || row.form == result.form ? XidRowRead(gsv, reader, node.iid, row, result.bytes) : kXidEvaluate;
  }
  // A negative stamp marks a user's topic, which a search may store. With stamp 7 and a row of
  // stamp 6, a search only evaluates, while a build evaluates and stores. A topic with changes
  // pending is not stored, since its stamp would not describe what was evaluated.
  const bool may_store = node.topic != kNoTopic && (node.stamp < 0 || use == XidUse::kBuild);
  return may_store && !EdtIsChanged(gsv, node.topic) ? kXidEvaluateAndStore : kXidEvaluate;
}

StatusCode XidStore(GlobalState* gsv, const EvalProgram& node, TopicIndexReader* reader, const XidResult& result) {
  // Without a row to write to, this does nothing and still succeeds.
  return IsIndexed(node, *reader) ? XidRowWrite(gsv, reader, node.iid, node.stamp, result) : kOk;
}

}  // namespace zum
