/*
 * Reads the transaction log from its text into a `TransactionLog`, and writes one back. `TrnParse`
 * passes the lines to `LogParser`, which collects a batch from its START to its END and also
 * updates the collection: which partitions are merging, and which numbers are in work. `TrnWrite`
 * puts out the last times, then the batches, then the requests. Both directions depend on the same
 * field positions and quoting, so a change of layout concerns both.
 */
#include "collection/queue/transaction_log.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "collection/partitions/partition_list.h"
#include "collection/queue/lines.h"
#include "collection/record/collection.h"
#include "collection/status/collection_files.h"
#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "messages/transactions.h"
#include "storage/files/file_system.h"

namespace zum {
namespace {

// The file:
//
//     LAST LOGCHECK "time"                                      then CLEAN, OPTIMIZE and MAINTENANCE
//     START retries number verb partition "start" "deadline"    a merge adds its number of documents
//     verb retries "item"                                       bulk work adds start, limit and flag
//     END
//     SUBMIT retries verb "argument" work-file "time"           bulk work has its numbers after the argument

struct LastTime {
  std::string_view word;
  DATE TransactionLog::*member;
};
// Serves reading and writing alike; its order is the order of the LAST lines in the file.
constexpr std::array<LastTime, 4> kLastTimes = {{{"LOGCHECK", &TransactionLog::last_log_check},
                                                 {"CLEAN", &TransactionLog::last_clean},
                                                 {"OPTIMIZE", &TransactionLog::last_optimize},
                                                 {"MAINTENANCE", &TransactionLog::last_maintenance}}};

// Position 0 is the line's first word. The last name in each of these enums is the number of
// fields that a line must have, so `kStartFields`, 7, is also the position of a merge's extra
// number.
enum LastField : std::size_t { kLastKind = 1, kLastTime, kLastFields };
enum StartField : std::size_t { kRetries = 1, kNumber, kVerb, kPartition, kStart, kDeadline, kStartFields };
enum ItemField : std::size_t { kItemRetries = 1, kItemText, kItemFields };

constexpr std::size_t kPartitionDigits = 7;

// For the other types the writer leaves items out, and the parser refuses a line that bears their
// verb.
bool HasItemLines(WorkType type) {
  return type != WorkType::kClean && type != WorkType::kOptimize && type != WorkType::kLogClean;
}

// Whether `batch_` holds a value decides how a line is read. The parser has no way to resume after
// a refused line, so its caller must stop there.
class LogParser {
 public:
  LogParser(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log)
      : gsv_(gsv), collection_(collection), log_(log) {}

  StatusCode take(const std::string& line) {
    // Only a view of the caller's string, good for the messages of this one call.
    line_ = line;
    fields_ = SplitLine(gsv_, line);
    if (fields_.empty()) return kOk;
    const std::string& word = fields_.front();
    // Within a batch the first word is a work verb, so START, SUBMIT and LAST have no meaning of
    // their own until END.
    if (batch_) return word == "END" ? end_batch() : read_item(&*batch_);
    if (word == "START") return read_start();
    if (word == kSubmitWord) return read_request();
    return word == "LAST" ? read_last() : kFailed;
  }

 private:
  StatusCode refuse() const { return ReportFailure(gsv_, msg::kTransactionLineBad, line_); }

  StatusCode read_last() {
    if (fields_.size() < kLastFields) return refuse();
    // A known word with an unreadable time matches no later entry either, and so ends in the
    // refusal.
    for (const auto& [word, member] : kLastTimes) {
      if (fields_[kLastKind] == word && TrnParseTime(gsv_, fields_[kLastTime], &(log_->*member)) == kOk) return kOk;
    }
    return refuse();
  }

  StatusCode read_request() {
    WorkRequest request;
    const SubmitLine kind = TrnParseSubmit(gsv_, fields_, &request);
    // A skipped line costs only its own request, and an end mark is passed over, while an
    // unreadable time condemns the log.
    if (kind == SubmitLine::kRequest) log_->requests.push_back(std::move(request));
    return kind == SubmitLine::kBadTime ? refuse() : kOk;
  }

  StatusCode read_start() {
    const std::optional<WorkType> type = fields_.size() >= kStartFields ? WorkTypeOf(fields_[kVerb]) : std::nullopt;
    // A merge must have exactly 8 fields, the last being its number of documents. Other types may
    // have more than 7, and the surplus is ignored.
    if (!type || (type == WorkType::kMerge && fields_.size() != kStartFields + 1)) return refuse();
    WorkBatch& batch = batch_.emplace();
    batch.type = *type;
    batch.retry_count = static_cast<std::int16_t>(NumberField(fields_, kRetries));
    batch.number = static_cast<std::uint32_t>(NumberField(fields_, kNumber));
    // A negative number becomes 0. Cast as it is, -1 would turn into 4294967295 and, through
    // `TrnNotePartNumber`, become the highest partition number.
    batch.partition = static_cast<std::uint32_t>(std::max(NumberField(fields_, kPartition), 0));
    if (type == WorkType::kMerge) batch.extra = NumberField(fields_, kStartFields);
    if (TrnParseTime(gsv_, fields_[kStart], &batch.start) != kOk ||
        TrnParseTime(gsv_, fields_[kDeadline], &batch.deadline) != kOk) {
      return refuse();
    }
    // Covers each batch in the file, whatever their order.
    log_->highest_batch = std::max(log_->highest_batch, batch.number);
    return TrnNotePartNumber(gsv_, collection_, batch.partition);
  }

  StatusCode read_item(WorkBatch* batch) {
    const std::optional<WorkType> type = WorkTypeOf(fields_.front());
    // The verb is the item line's own and is not compared with that of the batch. Bulk work must
    // have at least its start, while a missing limit or flag reads as 0.
    if (!type || !HasItemLines(*type) || fields_.size() < kItemFields + (IsBulk(*type) ? 1 : 0)) return refuse();
    const std::string& item = batch->items.emplace_back(fields_[kItemText]);
    // Grows in step with `items`, so that one index serves both.
    batch->item_retries.push_back(static_cast<std::int16_t>(NumberField(fields_, kItemRetries)));
    // A batch has a single range. `BatchLines` repeats it on each item line, and here the last
    // line read prevails.
    if (IsBulk(*type)) batch->bulk = BulkFields(fields_, kItemFields);
    // The items of a merge are paths of partitions, from which the number is taken.
    if (type == WorkType::kMerge) mark_merging(PddNumberOfPath(item));
    return type == WorkType::kWords ? TrnNotePartNumber(gsv_, collection_, PddNumberOfPath(item)) : kOk;
  }

  void mark_merging(std::uint32_t number) {
    // Flags are only set here, since several item lines add to them; `TrnParse` clears them
    // beforehand. A number that is not in the list marks nothing.
    for (PartitionNode& node : collection_->partitions)
      node.merging = node.merging || node.number == number;
  }

  StatusCode end_batch() {
    // A batch enters the log only at this point, complete with its items.
    if (batch_) log_->batches.push_back(std::move(*batch_));
    // Needed even after the move, because an optional that was moved from still holds a value, and
    // the next line would be taken for an item.
    batch_.reset();
    return kOk;
  }

  GlobalState* gsv_;
  CollectionHandle* collection_;
  TransactionLog* log_;
  std::string_view line_;
  LineFields fields_;
  std::optional<WorkBatch> batch_;  // Between its START and its END.
};

std::string PartitionText(std::uint32_t number) {
  if (number == kNoNewPartition) return "-";
  std::string text = std::to_string(number);
  // Partition 42 becomes 0000042. A number of more than seven digits stays whole, as the minimum
  // keeps the subtraction from going below zero.
  return text.insert(0, kPartitionDigits - std::min(text.size(), kPartitionDigits), '0');
}

std::vector<std::string> BatchLines(GlobalState* gsv, const WorkBatch& batch, TimeForm form) {
  const std::string verb(WorkVerb(batch.type));
  std::vector<std::string> lines;
  // The batch number is written as signed, to match `NumberField`: 4294967295 goes out as -1, and
  // the cast in `read_start` restores it. The blank at the end of the line separates the count
  // that a merge adds.
  lines.push_back("START " + std::to_string(batch.retry_count) + ' ' +
                  std::to_string(static_cast<std::int32_t>(batch.number)) + ' ' + verb + ' ' +
                  PartitionText(batch.partition) + ' ' + Quoted(TrnTimeText(gsv, batch.start, form)) + ' ' +
                  Quoted(TrnTimeText(gsv, batch.deadline, form)) + ' ');
  if (batch.type == WorkType::kMerge) lines.back() += std::to_string(batch.extra) + ' ';
  for (std::size_t i = 0; HasItemLines(batch.type) && i < batch.items.size(); ++i) {
    lines.push_back(verb + ' ' + std::to_string(batch.retries_of(i)) + ' ' + Quoted(batch.items[i]));
    if (IsBulk(batch.type)) lines.back() += ' ' + BulkText(batch.bulk);
  }
  lines.emplace_back("END");
  return lines;
}

std::string RequestLine(GlobalState* gsv, const WorkRequest& request, TimeForm form) {
  std::string line = std::string(kSubmitWord) + ' ' + std::to_string(request.retry_count) + ' ' +
                     std::string(SubmitVerb(request.type)) + ' ' + Quoted(request.argument);
  if (IsBulk(request.type)) line += ' ' + BulkText(request.bulk);
  // Such lines end without work file and time, which `TrnParseSubmit` accepts, as it takes the two
  // together or not at all.
  if (request.work_file_time == kNoDate || request.type == SubmitType::kClean || request.type == SubmitType::kWords) {
    // Here bulk work has a second blank before its flag, and one after it.
    return IsBulk(request.type) ? line.insert(line.size() - 1, " ") + ' ' : line;
  }
  const bool plain_name =
      !request.work_file.empty() && request.work_file.find_first_of(" \t\"'\\") == std::string::npos;
  // An empty name has to appear as a pair of quotes. If it were left out, the time would move into
  // its place and the pair would be incomplete.
  return line + ' ' + (plain_name ? request.work_file : Quoted(request.work_file)) + ' ' +
         Quoted(TrnTimeText(gsv, request.work_file_time, form));
}

}  // namespace

bool TransactionLog::pending(std::initializer_list<SubmitType> types) const {
  return std::any_of(requests.begin(), requests.end(), [&](const WorkRequest& request) {
    // A taken request already belongs to a batch, and is looked for with `running` instead.
    return !request.taken && std::find(types.begin(), types.end(), request.type) != types.end();
  });
}

bool TransactionLog::running(std::initializer_list<WorkType> types) const {
  return std::any_of(batches.begin(), batches.end(), [&](const WorkBatch& batch) {
    return std::find(types.begin(), types.end(), batch.type) != types.end();
  });
}

StatusCode TrnCreate(GlobalState* gsv, const CollectionHandle* collection) {
  const char* path = collection->paths.transaction_log.c_str();
  if (IO_path_exists(path)) return kOk;
  ScopedChannel file(gsv);
  // Exclusive, so that two processes creating the log at once cannot overwrite each other's. The
  // loser finds the file there and counts that as success.
  if (file.open(path, OpenMode::kCreate | OpenMode::kExclusive | OpenMode::kQuiet) != kOk) {
    return IO_path_exists(path) ? kOk : ReportFailure(gsv, msg::kTransactionLogNotCreated, path);
  }
  if (TrnWrite(gsv, {}, file.get()) == kOk && file.close() == kOk) return kOk;
  return ReportFailure(gsv, msg::kTransactionLogNotCreated, path);
}

StatusCode TrnOpen(GlobalState* gsv, const CollectionHandle* collection, ScopedChannel* file) {
  const char* path = collection->paths.transaction_log.c_str();
  if (file->open(path, IO_path_exists(path) ? OpenMode::kRead : OpenMode::kUpdate) == kOk) return kOk;
  return ReportFailure(gsv, msg::kTransactionLogNotOpened, path);
}

// Adds to `log`, which should therefore come in empty. After a failure, both it and the collection
// keep what was read up to the bad line.
StatusCode TrnParse(GlobalState* gsv, CollectionHandle* collection, ChannelHandle file, TransactionLog* log) {
  // The parser only adds to these, so what an earlier reading left must go first. The highest
  // partition number is not reset, and can only rise.
  collection->work_partitions.clear();
  for (PartitionNode& node : collection->partitions)
    node.merging = false;

  LogParser parser(gsv, collection, log);
  LineReader reader(gsv, file);
  std::string line;
  StatusCode status = kOk;
  while ((status = reader.next(&line)) == kOk) {
    const StatusCode taken = parser.take(line);
    // `kFailed` from the parser means a line that makes no sense, hence a damaged log. Other
    // codes, such as a lack of memory, say nothing against the file.
    if (taken != kOk) return taken == kFailed ? kLogDamaged : kFailed;
  }
  // Anything but the end of the file is a failed read, and the log so far may then be incomplete.
  return status == kEnd ? kOk : kFailed;
}

StatusCode TrnRead(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log) {
  ScopedChannel file(gsv);
  ZUM_TRY(TrnOpen(gsv, collection, &file));
  return TrnParse(gsv, collection, file.get(), log);
}

StatusCode TrnWrite(GlobalState* gsv, const TransactionLog& log, ChannelHandle file) {
  // The form of old collections, which know neither seconds nor maintenance, is one that every collection can read.
  const CollectionHandle* current = gsv->locals->collection;
  // The form follows the session's current collection, not an argument. `TrnParseTime` reads both
  // forms, so a log may change from one to the other between writings.
  const bool old_form = current == nullptr || current->state == CollectionState::kOldVersion;
  const TimeForm form = old_form ? TimeForm::kDateText : TimeForm::kSeconds;

  std::string text;
  for (const auto& [word, member] : kLastTimes) {
    if (old_form && member == &TransactionLog::last_maintenance) continue;
    text += "LAST " + std::string(word) + ' ' + Quoted(TrnTimeText(gsv, log.*member, form)) + '\n';
  }
  for (const WorkBatch& batch : log.batches) {
    for (const std::string& line : BatchLines(gsv, batch, form))
      text += line + '\n';
  }
  for (const WorkRequest& request : log.requests) {
    // This is where a taken request leaves the file; in memory it stays in the list.
    if (!request.taken) text += RequestLine(gsv, request, form) + '\n';
  }
  // The text is complete before any of it is written.
  return WriteText(gsv, file, text);
}

void TrnReportBatch(GlobalState* gsv, const WorkBatch& batch, MessageLevel level) {
  for (const std::string& line : BatchLines(gsv, batch, TimeForm::kDateText))
    MSG_report(gsv, level, msg::kTransactionLine, line);
}

bool TrnRemoveBatch(TransactionLog* log, std::uint32_t number) {
  // Removes all batches of that number, and tells whether there was one.
  return std::erase_if(log->batches, [number](const WorkBatch& batch) { return batch.number == number; }) > 0;
}

StatusCode TrnNotePartNumber(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number) {
  // Raised also for partitions that so far only a batch names, so that the highest number takes
  // them into account.
  collection->descriptor.highest_partition = std::max(collection->descriptor.highest_partition, number);
  return collection->work_partitions.push_back(number) == kOk ? kOk : ReportError(gsv, msg::kTransactionOutOfMemory);
}

}  // namespace zum
