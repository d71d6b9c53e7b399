/*
 * Turns submitted requests into files of the work directory and later gathers those files into the
 * transaction log. `TrnSubmit` builds the whole text first and writes it as one file with the end
 * line last; `TrnScanWork` relies on that line to tell a finished file from one still being
 * written. The paths taken collect in the log's `work_files`, and `TrnRemoveWorkFiles` deletes
 * them, so the log must be stored before it runs or the requests could be lost. For a log read
 * back from disk, `FindLoggedWorkFiles` rebuilds the list from the names and times kept in the
 * requests.
 */
#include "collection/queue/work_files.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "collection/queue/lines.h"
#include "collection/queue/morgue.h"
#include "collection/record/collection.h"
#include "collection/status/collection_files.h"
#include "collection/status/lock_method.h"
#include "core/base/scope_guard.h"
#include "core/dates/clock.h"
#include "core/runtime/message.h"
#include "core/runtime/yield.h"
#include "messages/collection_files.h"
#include "messages/collections.h"
#include "messages/transactions.h"
#include "storage/channels/scoped_channel.h"
#include "storage/files/directory.h"
#include "storage/files/file_system.h"
#include "storage/files/finder.h"
#include "storage/files/locks.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

constexpr char kWorkExtension[] = "wrk";
constexpr char kWorkPattern[] = "????????.wrk";
/// No argument can hold these: they end a line, or a text file.
constexpr char kLineEnders[] = "\n\r\x1A";
constexpr std::size_t kShownOfLongArgument = 20;
constexpr std::size_t kMaxFilesPerScan = 4000;
constexpr std::size_t kBacklogFactor = 3;
constexpr int kLinesPerYield = 16;
/// A line of so many fields is not even reported.
constexpr std::size_t kHopelessFields = 29;
/// How long a writer may take between creating its file and locking it.
constexpr DATE kWriterGraceSeconds = 60;

bool NamesDocument(SubmitType type) { return type == SubmitType::kAdd || type == SubmitType::kUpdate || IsBulk(type); }

bool Accept(GlobalState* gsv, const CollectionHandle* collection, SubmitType type, const std::string& item) {
  PathBuffer found;
  if (collection->mode->verify_on_submit && NamesDocument(type) &&
      IO_findfile(gsv, collection->path.c_str(), item.c_str(), IO_FIND_NEAR, &found) != kOk) {
    ReportError(gsv, msg::kSubmittedFileMissing, item);
    return false;
  }
  // Counts up to the first line ender, so an item of 300 characters with a line feed at index 100
  // is refused for the line feed and not for its length.
  const std::size_t length = std::min(item.find_first_of(kLineEnders), item.size());
  if (length > kMaxRequestArgument) {
    // The length is at least 256 here, so the subtraction cannot wrap.
    ReportError(gsv, msg::kSubmittedItemTooLong, kMaxRequestArgument + 1, item.substr(length - kShownOfLongArgument));
    return false;
  }
  if (length < item.size()) ReportError(gsv, msg::kSubmittedItemHasControl, item);
  return length == item.size() && !SubmitVerb(type).empty();
}

std::string PlainLine(std::string_view verb, std::string_view argument) {
  return std::string(kSubmitWord) + " 0  " + std::string(verb) + ' ' + Quoted(argument) + '\n';
}

std::string WorkLine(SubmitType type, std::string_view argument, const BulkRange& bulk) {
  // A negative start means that no range was given, and a bulk request then takes the plain form.
  if (!IsBulk(type) || bulk.start < 0) return PlainLine(SubmitVerb(type), argument);
  return std::string(kSubmitWord) + " 0 " + std::string(SubmitVerb(type)) + ' ' + Quoted(argument) + ' ' +
         BulkText(bulk) + '\n';
}

StatusCode WriteWorkFile(GlobalState* gsv, CollectionHandle* collection, std::string_view text) {
  const PathBuffer& directory = collection->paths.work_directory;
  PathBuffer path;
  ScopedChannel file(gsv, UtlTempFileCreate(gsv, collection, &path, directory, kWorkExtension));
  if (!file.is_open()) return ReportFailure(gsv, msg::kWorkFileNotCreated, directory);

  // The lock tells a scan that the file is incomplete only for the moment.
  const std::int16_t retries = collection->mode->lock_retry_count;
  const bool locks = UsesFileLocks(collection);
  if (locks && IO_lock(gsv, path.c_str(), retries) != kOk) return ReportFailure(gsv, msg::kWorkFileNotWritten);
  // Declared after the channel, so on a failed write the lock goes before the channel's destructor
  // runs.
  const ScopeGuard unlock([&] {
    if (locks) static_cast<void>(IO_unlock(gsv, path.c_str(), retries));
  });
  // The close is part of the test because it can fail too, and it comes before the guard unlocks:
  // a scan that finds the lock gone can then read the end line.
  if (WriteText(gsv, file.get(), text) == kOk && file.close() == kOk) return kOk;
  return ReportFailure(gsv, msg::kWorkFileNotWritten);
}

struct WorkFile {
  std::string path;
  FileStamp stamp = kNoFileStamp;
  DATE time = kNoDate;
  std::vector<WorkRequest> requests{};
  bool empty = true;
  bool complete = false;
};

std::string MarkerOf(std::string_view work_file) { return std::string(PathWithoutExtension(work_file)) + ".bad"; }

StatusCode ListWorkFiles(GlobalState* gsv, const CollectionHandle* collection, std::vector<WorkFile>* files) {
  const int walked = IO_walkdir(gsv, collection->paths.work_directory.c_str(), kWorkPattern, [&](const char* path) {
    // The cap applies before the sort, so in a fuller directory the oldest files are those among
    // the first 4000 walked.
    if (!IO_stem(path).empty() && files->size() < kMaxFilesPerScan) files->push_back({path, StampOfFile(path)});
    return 0;
  });
  std::stable_sort(files->begin(), files->end(),
                   [](const WorkFile& a, const WorkFile& b) { return a.stamp < b.stamp; });
  return walked < 0 ? kFailed : kOk;
}

StatusCode TrnReadWorkFile(GlobalState* gsv, WorkFile* file) {
  // `TakeWorkFile` may read a file twice; without this the requests of the first reading would be
  // doubled.
  file->requests.clear();
  ScopedChannel channel(gsv);
  ZUM_TRY(channel.open(file->path.c_str(), OpenMode::kRead));
  LineReader reader(gsv, channel.get());
  std::string line;
  // Ends at the end line, leaving whatever follows it unread. A file that runs out before that is
  // no failure, but `complete` stays false.
  for (int count = 1; !file->complete; ++count) {
    const StatusCode status = reader.next(&line);
    if (status == kEnd) break;
    if (status != kOk || (count % kLinesPerYield == 0 && UTL_yield(gsv, YieldPoint::kWorkFile) != 0)) return kFailed;
    file->empty = false;
    const LineFields fields = SplitLine(gsv, line);
    if (fields.empty() || fields.size() >= kHopelessFields) continue;
    WorkRequest request;
    const SubmitLine kind = TrnParseSubmit(gsv, fields, &request);
    if (kind == SubmitLine::kBadTime) ReportError(gsv, msg::kTransactionLineBad, line);
    if (kind == SubmitLine::kRequest) file->requests.push_back(std::move(request));
    file->complete = kind == SubmitLine::kEndOfRequests;
  }
  // Taken last, for the file does not change once it is complete.
  return IO_file_time(gsv, file->path.c_str(), &file->time);
}

bool WriterAtWork(GlobalState* gsv, const CollectionHandle* collection, const WorkFile& file) {
  // An empty file may belong to a writer that has not locked it yet. With a file time of 1000 it
  // is left alone through 1059; from 1060 on the lock alone decides.
  if (file.empty && DT_now(gsv) < file.time + kWriterGraceSeconds) return true;
  return UsesFileLocks(collection) && IO_lock_test(gsv, file.path.c_str(), collection->mode->lock_retry_count) == kOk;
}

StatusCode CreateMarker(GlobalState* gsv, const std::string& path) {
  constexpr char kContent[] = "test";
  ScopedChannel marker(gsv);
  ZUM_TRY(marker.open(path.c_str(), OpenMode::kCreate));
  // The size includes the terminating zero, so five bytes are written.
  return WriteText(gsv, marker.get(), {kContent, sizeof(kContent)});
}

/// Marks an incomplete file, or moves it away if it has been marked before. Returns whether its requests count.
bool TrnBadWorkFile(GlobalState* gsv, const CollectionHandle* collection, const WorkFile& file) {
  const std::string marker = MarkerOf(file.path);
  // A new marker puts the file off until a later scan. If the marker cannot be made, the requests
  // count at once, as no later scan could tell that the file was seen before.
  if (!IO_path_exists(marker.c_str())) return CreateMarker(gsv, marker) != kOk;
  // If the marker is gone but the move fails, the requests stay out and the next scan marks the
  // file afresh.
  if (IO_unlink(gsv, marker.c_str()) != kOk || RvyMoveToMorgue(gsv, collection, file.path.c_str()) != kOk) return false;
  ReportError(gsv, msg::kWorkFileIncomplete);
  for (const WorkRequest& request : file.requests)
    ReportError(gsv, msg::kTransactionLine, request.argument);
  ReportError(gsv, msg::kWorkFileIncompleteEnd);
  return true;
}

StatusCode TakeWorkFile(GlobalState* gsv, const CollectionHandle* collection, WorkFile* file, TransactionLog* log) {
  ZUM_TRY(TrnReadWorkFile(gsv, file));
  if (!file->complete) {
    // Leaving the file to its writer is a success, so the scan goes on to the next one.
    if (WriterAtWork(gsv, collection, *file)) return kOk;
    // The writer may have finished since the first reading.
    ZUM_TRY(TrnReadWorkFile(gsv, file));
    if (!file->complete && !TrnBadWorkFile(gsv, collection, *file)) return kOk;
  }
  for (WorkRequest& request : file->requests) {
    // Name and time together identify the file once the log has been written and read back.
    request.work_file = IO_stem(file->path);
    request.work_file_time = file->time;
    log->requests.push_back(std::move(request));
  }
  // Listed even when it held no request, so that a file with nothing but its end line is deleted
  // too.
  log->work_files.push_back(file->path);
  return kOk;
}

}  // namespace

StatusCode TrnSubmit(GlobalState* gsv, CollectionHandle* collection, SubmitType type,
                     std::span<const std::string> items, const BulkRange& bulk) {
  ZUM_TRY(UtlDiskCheck(gsv, collection));
  std::string text;
  for (const std::string& item : items) {
    if (Accept(gsv, collection, type, item)) text += WorkLine(type, item, bulk);
  }
  // Written even when no item was accepted; the file then holds just the end line.
  return WriteWorkFile(gsv, collection, text + PlainLine(kEndOfSubmission, ""));
}

StatusCode TrnSubmitDated(GlobalState* gsv, CollectionHandle* collection, SubmitType type) {
  if (collection->work_time == kNoDate) collection->work_time = DT_now(gsv);
  // A cleaning is dated ahead by the housekeeping age: work time 5000 and age 600 give 5600.
  const DATE time = collection->work_time + (type == SubmitType::kClean ? collection->mode->housekeeping_age : 0);
  const std::string text = TrnTimeText(gsv, time, TimeForm::kDateText);
  return TrnSubmit(gsv, collection, type, {&text, 1});
}

StatusCode TrnScanWork(GlobalState* gsv, CollectionHandle* collection, TransactionLog* log) {
  const PolicyMode& mode = *collection->mode;
  std::vector<WorkFile> files;
  ZUM_TRY(ListWorkFiles(gsv, collection, &files));
  if (files.empty()) return kOk;
  // Files that are put off use up the limit as well. Those beyond it wait for a later scan.
  for (std::size_t i = 0; i < files.size() && i < mode.max_new_work; ++i) {
    UTL_yield(gsv, YieldPoint::kWorkFile);
    if (TakeWorkFile(gsv, collection, &files[i], log) != kOk) return kFailed;
  }
  // With `max_new_work` at 10, 30 listed files bring the warning. The second count includes
  // requests that were in the log before this scan.
  if (files.size() >= kBacklogFactor * mode.max_new_work ||
      log->requests.size() >= kBacklogFactor * mode.max_new_docs) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kWorkBacklog, collection->path);
  }
  return kOk;
}

bool HasWorkFiles(GlobalState* gsv, const CollectionHandle* collection) {
  std::vector<WorkFile> files;
  // Incomplete files count too, and a directory that cannot be listed is answered like an empty
  // one.
  return ListWorkFiles(gsv, collection, &files) == kOk && !files.empty();
}

StatusCode TrnRemoveWorkFiles(GlobalState* gsv, const TransactionLog& log) {
  for (const std::string& path : log.work_files) {
    // The marker goes first: left behind, it would make a later incomplete file of the same name
    // look as if it had been marked already.
    if (IO_unlink(gsv, MarkerOf(path).c_str()) != kOk || IO_unlink(gsv, path.c_str()) != kOk) return kFailed;
  }
  return kOk;
}

void FindLoggedWorkFiles(GlobalState* gsv, const CollectionHandle* collection, TransactionLog* log) {
  // A set, so that a file with many requests is listed once. Its views point into the requests,
  // which must not change during the loop.
  std::set<std::pair<std::string_view, DATE>> named;
  for (const WorkRequest& request : log->requests) {
    if (!request.work_file.empty()) named.emplace(request.work_file, request.work_file_time);
  }
  for (const auto& [name, logged_time] : named) {
    std::string path(collection->paths.work_directory.view());
    path.append("/").append(name).append(".").append(kWorkExtension);
    DATE time = kNoDate;
    // A name with a directory in it is passed over, and so is a file whose time differs, for it
    // may hold requests that the log lacks.
    if (IO_basename(name) == name && IO_file_time(gsv, path.c_str(), &time) == kOk && time == logged_time) {
      log->work_files.push_back(std::move(path));
    }
  }
}

}  // namespace zum
