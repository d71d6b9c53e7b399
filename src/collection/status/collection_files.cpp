/*
 * Makes temporary files under names that no other process holds, checks a collection's disk space
 * and access rights, and tells how a partition's tables are laid out. `UtlTempNamesBegin` sets the
 * process id and counter from which `UtlTempFileCreate` forms its names; both live in the handle,
 * so later calls go on where the last one stopped. The other functions keep no state between
 * calls.
 */
#include "collection/status/collection_files.h"

#include <array>

#include "collection/record/collection.h"
#include "core/dates/clock.h"
#include "core/runtime/message.h"
#include "core/runtime/process.h"
#include "engine/partition/partition.h"
#include "messages/collection_files.h"
#include "messages/collections.h"
#include "storage/channels/container.h"
#include "storage/channels/scoped_channel.h"
#include "storage/database/database.h"
#include "storage/database/packing.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

// Keeps 28 bits, which are the seven hexadecimal digits that a temporary name has room for.
constexpr std::uint32_t kTempNumberMask = 0x0FFFFFFF;
constexpr std::uint32_t kLeastClashStep = 255;
/// A temporary number is the low 16 bits of the process id, then 12 bits that count: processes whose ids lie less than
/// 65536 apart never make the same name.
constexpr int kCountBits = 12;
constexpr std::uint32_t kCountMask = (1U << kCountBits) - 1;
/// Names that the process left behind, or that another one took, are passed over without counting as tries, up to
/// this many.
constexpr int kMostClashes = 256;
/// Room for "/t0000000." and for "/00000000.".
using NumberText = std::array<char, 16>;

// `kNone` stands for every failure here, whether the path, the open or the listing went wrong. The
// layout is copied out before the list that holds it is freed.
ContainerLayout LayoutOfTable(GlobalState* gsv, const CollectionHandle* collection, std::uint32_t number,
                              std::string_view extension) {
  NumberText name{};
  STR_snprintf(gsv, name.data(), name.size(), "/%8.8ld.", number);
  PathBuffer path;
  ScopedChannel file(gsv);
  QdirList* list = nullptr;
  if (PathConcat(gsv, {collection->paths.parts_directory, name.data(), extension}, &path) != kOk ||
      file.open(path.c_str(), OpenMode::kRead, ChannelClass::kShared | ChannelClass::kCached) != kOk ||
      QDIR_list(gsv, file.get(), &list) != kOk) {
    return ContainerLayout::kNone;
  }
  const ContainerLayout layout = list->layout;
  QDIR_list_free(gsv, list);
  return layout;
}

}  // namespace

void UtlTempNamesBegin(GlobalState* gsv, CollectionHandle* collection) {
  collection->temp_counter = DT_ticks();
  collection->temp_process = static_cast<std::uint32_t>(IO_getpid(gsv));
}

// A name is unique because the file is created exclusively; the process id in it keeps processes from walking the
// same names.
ChannelHandle UtlTempFileCreate(GlobalState* gsv, CollectionHandle* collection, PathBuffer* name,
                                std::string_view directory, std::string_view extension) {
  name->clear();
  // A child that the handle passed to names files as itself.
  if (collection->temp_process != 0) collection->temp_process = static_cast<std::uint32_t>(IO_getpid(gsv));
  // Process id 0x12345 shifted by 12 bits is 0x12345000, and the mask leaves 0x2345000. With a
  // count of 0xabc the name is "t2345abc".
  const std::uint32_t lead = (collection->temp_process << kCountBits) & kTempNumberMask;
  // Only `failed` ends the loop, so a retry count of zero goes straight to the error without one
  // try.
  for (int failed = 0, clashes = 0; failed < collection->mode->general_retry_count;) {
    NumberText stem{};
    STR_snprintf(gsv, stem.data(), stem.size(), "/t%7.7lx.", lead | (collection->temp_counter++ & kCountMask));
    // Each number is written with seven digits, so another one would give a path just as long;
    // hence no retry.
    if (PathConcat(gsv, {directory, stem.data(), extension}, name) != kOk) break;
    ScopedChannel file(gsv);
    // Exclusive creation makes the test for the name and the taking of it one step. The open is
    // quiet because a clash is expected, and the error is reported once, after the loop.
    if (file.open(name->c_str(), OpenMode::kCreate | OpenMode::kExclusive | OpenMode::kQuiet) == kOk) {
      return file.release();
    }
    // An existing path means that the name was taken. Anything else, such as a missing directory,
    // uses up a try, and so does each clash after the 256th, which keeps a full directory from
    // holding the loop forever.
    if (IO_path_exists(name->c_str()) && clashes < kMostClashes) {
      ++clashes;
    } else {
      ++failed;
    }
    // With the increment above, the counter rises by at least 256 between tries. The ticks vary
    // the step, and only its low 12 bits reach the name.
    collection->temp_counter += (DT_ticks() & kTempNumberMask) + kLeastClashStep;
  }
  ReportError(gsv, msg::kTempFileNotCreated, *name);
  return kNoChannel;
}

// The empty file stays on disk, and its presence keeps others that create exclusively from taking
// the name.
StatusCode UtlTempNameReserve(GlobalState* gsv, CollectionHandle* collection, PathBuffer* name,
                              std::string_view directory, std::string_view extension) {
  ScopedChannel file(gsv, UtlTempFileCreate(gsv, collection, name, directory, extension));
  return file.is_open() && file.close() == kOk ? kOk : kFailed;
}

StatusCode WriteText(GlobalState* gsv, ChannelHandle file, std::string_view text) {
  const auto length = static_cast<std::int32_t>(text.size());
  // A short write counts as a failure. Empty text succeeds without a call to the channel.
  return text.empty() || QCT_write(gsv, file, kCurrentPosition, length, text.data()) == length ? kOk : kFailed;
}

StatusCode UtlDiskCheck(GlobalState* gsv, const CollectionHandle* collection) {
  std::int32_t free_kb = 0;
  // When the free space cannot be learned it counts as zero, so the check fails unless the minimum
  // is zero too.
  if (IO_disk_free(gsv, collection->path.c_str(), &free_kb) != kOk) free_kb = 0;
  if (static_cast<std::uint32_t>(free_kb) >= collection->mode->min_disk_free) return kOk;
  return ReportFailure(gsv, msg::kCollectionDiskLow, free_kb, collection->mode->min_disk_free);
}

StatusCode UtlAccessCheck(GlobalState* gsv, const CollectionHandle* collection) {
  StatusCode status = kOk;
  const auto check = [&](const PathBuffer* path) {
    // A failure is noted and the check goes on, so that one call reports all the paths that are
    // denied.
    if (IO_access(path->c_str(), FileAccess::kRead | FileAccess::kWrite) == kOk) return;
    status = ReportFailure(gsv, msg::kCollectionAccessDenied, *path);
  };
  const CollectionPaths& paths = collection->paths;
  for (const PathBuffer* directory :
       {&paths.pdd_directory, &paths.parts_directory, &paths.work_directory, &paths.temp_directory,
        &paths.morgue_directory, &paths.trans_directory, &paths.style_directory}) {
    check(directory);
  }
  for (const PathBuffer* file : {&paths.current_descriptor, &paths.lock_file, &paths.transaction_log, &paths.temp_log,
                                 &paths.temp_descriptor, &paths.log_file, &paths.log_lock, &paths.state_file}) {
    // These files need not exist, and a missing one is no fault. The directories above are checked
    // without this test, so a missing one is reported.
    if (IO_path_exists(file->c_str())) check(file);
  }
  return status;
}

StatusCode IdxPartitionPacked(GlobalState* gsv, const CollectionHandle* collection, std::uint32_t number) {
  bool packed = true;
  for (const char* extension : {kDddExtension, kDidExtension}) {
    const ContainerLayout layout = LayoutOfTable(gsv, collection, number, extension);
    if (layout == ContainerLayout::kNone) return kFailed;
    // One table of another layout is enough to make the answer `kOk`. The loop still goes on,
    // since an unreadable second table must give `kFailed`.
    packed = packed && layout == ContainerLayout::kExtents;
  }
  return packed ? kPartitionPacked : kOk;
}

StatusCode IdxDatabaseRename(GlobalState* gsv, const char* path, const char* new_path) {
  ScopedQdb db(gsv);
  // `release` hands the open database over to `QDB_rename`, so that `db` does not close it as
  // well. `data()` carries no length, so the last component must run to the terminator of
  // `new_path`.
  return db.open(path) == kOk && QDB_rename(gsv, db.release(), IO_basename(new_path).data()) == kOk ? kOk : kFailed;
}

}  // namespace zum
