/*
 * Carries a collection's status between its handle and the state file. `QidxStatusCheck` reads the
 * file into the handle, and `StateFileWrite` puts the handle's status into the file, so a caller
 * sets `status` before it writes. Reading leans towards out of use: a file that is there but says
 * nothing known counts as REPAIR.
 */
#include "collection/status/state_file.h"

#include <array>
#include <string_view>

#include "collection/record/collection.h"
#include "collection/status/collection_files.h"
#include "collection/status/notices.h"
#include "core/runtime/message.h"
#include "messages/collections.h"
#include "storage/channels/scoped_channel.h"
#include "storage/files/file_system.h"

namespace zum {
namespace {

constexpr std::int32_t kMaxStateLine = 256;

CollectionStatus ReadStatus(GlobalState* gsv, const char* path) {
  if (!IO_path_exists(path)) return CollectionStatus::kUp;
  ScopedChannel file(gsv);
  if (file.open(path, OpenMode::kRead | OpenMode::kQuiet) != kOk) {
    // The file may have gone between the first test and the open, which means up. One that is
    // still there but cannot be opened counts as REPAIR.
    return IO_path_exists(path) ? CollectionStatus::kRepair : CollectionStatus::kUp;
  }
  std::array<char, kMaxStateLine> bytes{};
  const std::int32_t length = QCT_read(gsv, file.get(), 0, kMaxStateLine, bytes.data());
  const std::string_view text(bytes.data(), length > 0 ? length : 0);
  // Only the first line counts, because DOWN written over a longer REPAIR leaves an "R" on the
  // second line.
  const bool down = text.substr(0, text.find('\n')).find("DOWN") != std::string_view::npos;
  return down ? CollectionStatus::kDown : CollectionStatus::kRepair;
}

}  // namespace

void QidxStatusCheck(GlobalState* gsv, CollectionHandle* collection) {
  const CollectionStatus status = ReadStatus(gsv, collection->paths.state_file.c_str());
  // An unchanged status ends here, so repeated checks report an unavailable collection once.
  if (status == collection->status) return;
  collection->status = status;
  if (status != CollectionStatus::kUp) ReportError(gsv, msg::kCollectionUnavailable, collection->given_path);
  QidxStatusNotify(gsv, collection);
}

StatusCode StateFileWrite(GlobalState* gsv, const CollectionHandle* collection) {
  const char* path = collection->paths.state_file.c_str();
  if (collection->status == CollectionStatus::kUp) return IO_unlink(gsv, path) == kOk ? kOk : kFailed;

  // Never emptied first: for that moment a collection that is DOWN would seem to be in REPAIR.
  ScopedChannel file(gsv);
  if (file.open(path, OpenMode::kUpdate) != kOk ||
      WriteText(gsv, file.get(), collection->status == CollectionStatus::kDown ? "DOWN\n" : "REPAIR\n") != kOk) {
    return ReportFailure(gsv, msg::kStateFileNotWritten, path);
  }
  return file.close() == kOk ? kOk : kFailed;
}

}  // namespace zum
