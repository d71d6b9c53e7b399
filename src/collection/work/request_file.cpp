/*
 * Passes the arguments of queued work through a one-line file: one function writes it and queues
 * its path, the other reads the line back as fields.
 */
#include "collection/work/request_file.h"

#include <utility>

#include "collection/queue/work_files.h"
#include "collection/status/collection_files.h"
#include "core/runtime/message.h"
#include "messages/collections.h"
#include "storage/channels/scoped_channel.h"

namespace zum {

StatusCode SubmitRequestFile(GlobalState* gsv, CollectionHandle* collection, SubmitType type,
                             std::string_view extension, const std::string& line) {
  PathBuffer path;
  ScopedChannel file(gsv, UtlTempFileCreate(gsv, collection, &path, collection->paths.temp_directory, extension));
  if (!file.is_open()) return ReportFailure(gsv, msg::kRequestFileFailed, path);
  const std::string item(path.view());
  // The file is closed before the request is submitted, so whoever picks the request up finds the
  // line complete. If any of the three steps fails, the file is unlinked, as no request will lead
  // to it.
  if (WriteText(gsv, file.get(), line + '\n') == kOk && file.close() == kOk &&
      TrnSubmit(gsv, collection, type, {&item, 1}) == kOk) {
    return kOk;
  }
  static_cast<void>(IO_unlink(gsv, path.c_str()));
  return ReportFailure(gsv, msg::kRequestFileFailed, path);
}

LineFields ReadRequestFile(GlobalState* gsv, const char* path) {
  ScopedChannel file(gsv);
  std::string line;
  if (file.open(path, OpenMode::kRead) != kOk || LineReader(gsv, file.get()).next(&line) != kOk) return {};
  return SplitLine(gsv, std::move(line));
}

}  // namespace zum
