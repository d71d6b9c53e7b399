#include "storage/streams/file_services.h"

#include "core/runtime/services.h"
#include "storage/channels/open_file_cache.h"
#include "storage/files/file_system.h"
#include "storage/files/finder.h"
#include "storage/files/plain_io.h"
#include "storage/paths/temp_names.h"
#include "storage/streams/output.h"

namespace zum {
namespace {

// Drivers pass plain numbers where the library has types.

ChannelHandle Open(GlobalState* gsv, const char* path, int mode) {
  return IO_open(gsv, path, static_cast<OpenMode>(mode));
}

std::int32_t Seek(GlobalState* gsv, ChannelHandle handle, std::int32_t offset, int origin) {
  return IO_seek(gsv, handle, offset, static_cast<SeekOrigin>(origin));
}

StatusCode Unlink(GlobalState* gsv, const char* path, int must_exist) {
  return IO_unlink(gsv, path, must_exist != 0 ? IfMissing::kFail : IfMissing::kIgnore);
}

int FileExists(GlobalState* gsv, const char* path) { return IO_file_exists(gsv, path) ? 1 : 0; }

bool FindInstalled(GlobalState* gsv, const char* name, std::string* path) {
  PathBuffer found;
  const StatusCode status = IO_findfile(gsv, nullptr, name, IO_FIND_HOME, &found);
  *path = found.view();
  return status == kOk;
}

constexpr FileServices kFileServices = {
    .files = {.open = Open,
              .close = IO_close,
              .read = IO_read,
              .write = IO_write,
              .seek = Seek,
              .flush = IO_flush,
              .unlink = Unlink,
              .get_tmpdir = IO_get_tmpdir,
              .file_exists = FileExists,
              .rename = IO_rename,
              .size = IO_size},
    .find_installed = FindInstalled,
    .reserve_slots = QDEV_reserve,
    .print_stream = OSTR_print,
    .close_stream = OSTR_close,
};

}  // namespace

const FileServices* FileServiceTable() { return &kFileServices; }

}  // namespace zum
