/*
 * Sets up the filters "auto" and "autoicf" by finding the converter library on disk and rewriting
 * the specification into one for a driver filter. The search looks beside the common directories
 * first and then under those of PATH, and the first match wins. The two filters differ only in the
 * entry name that goes into the driver word.
 */
#include "text/filters/converter_filter.h"

#include <string>

#include "core/drivers/library.h"
#include "core/runtime/message.h"
#include "core/runtime/process.h"
#include "core/strings/strings.h"
#include "messages/filters.h"
#include "storage/channels/channel_layer.h"
#include "storage/files/file_system.h"
#include "storage/files/finder.h"
#include "storage/files/path_list.h"
#include "storage/paths/path.h"
#include "text/filters/driver_filter.h"

namespace zum {
namespace {

constexpr std::string_view kConverterName = "kvauto02";
constexpr std::array<std::string_view, 2> kConverterFolders = {"kvflt120", "filters"};
/// A folder below this one is taken even when the converter is not in it.
constexpr std::string_view kPlatformFolder = "_nti31";

/// Sets `out` to the canonical form of the pieces, and tells whether that is a directory.
bool IsDirectory(std::initializer_list<std::string_view> pieces, PathBuffer* out) {
  if (!out->assign(pieces)) return false;
  IO_canon_path(out);
  return IO_is_dir(out->c_str());
}

bool FltAutoHasConverter(GlobalState* gsv, std::initializer_list<std::string_view> pieces, PathBuffer* directory) {
  PathBuffer library;
  // IsDirectory has to run first, as it fills `directory`, from which the library's name is built.
  return IsDirectory(pieces, directory) && library.assign({*directory, "/", kConverterName, DRVR_dll_suffix()}) &&
         IO_file_exists(gsv, library.c_str());
}

bool FindBesideCommon(GlobalState* gsv, PathBuffer* out) {
  PathBuffer common;
  for (const PathList* cursor = IO_get_common_path(gsv); IO_path_iter(&cursor, "", &common) == kOk;) {
    for (const std::string_view folder : kConverterFolders) {
      // For a common directory "/x/common" this tries "/x/kvflt120", and in the next round
      // "/x/filters".
      if (FltAutoHasConverter(gsv, {common, "/../", folder}, out)) return true;
      // Tried within the same round, so a platform "kvflt120" wins over a plain "filters".
      if (IsDirectory({common, "/../", kPlatformFolder, "/", folder}, out)) return true;
    }
  }
  return false;
}

bool FindUnderPath(GlobalState* gsv, PathBuffer* out) {
  const char* variable = UTL_getenv(gsv, "PATH");
  // An unset variable counts as an empty one, since a string_view must not be made from null.
  std::string_view cursor = variable != nullptr ? variable : "";
  PathBuffer directory;
  while (IO_path_next(gsv, &cursor, &directory, PathSyntax::kEnvironment) == kOk) {
    for (const std::string_view folder : kConverterFolders) {
      if (FltAutoHasConverter(gsv, {directory, folder}, out)) return true;
    }
  }
  return false;
}

StatusCode FltAutoSetup(GlobalState* gsv, DstrFilter* filter, std::string_view entry) {
  PathBuffer directory;
  if (FltAutoFindDir(gsv, &directory) != kOk) return ReportFailure(gsv, msg::kConverterNotFound);

  std::string driver = "DLL:";
  driver.append(directory).append("/").append(kConverterName).append(DRVR_dll_suffix()).append(":").append(entry);
  std::string_view options = filter->spec;
  // The blank before the options is kept: "auto -x" leaves " -x". With no blank, `find` gives the
  // largest size, and the minimum cuts that to the length, so nothing is left.
  options.remove_prefix(std::min(options.find(' '), options.size()));
  // The new text is complete before FltSetSpec runs, which matters because `options` points into
  // the old specification. Only the driver word goes through ArgvWord; the options follow as they
  // stand.
  if (FltSetSpec(gsv, filter, ArgvWord(gsv, driver).append(options)) != kOk) {
    return ReportFailure(gsv, msg::kConverterNoMemory);
  }
  return FltDriverInit(gsv, filter);
}

}  // namespace

StatusCode FltAutoInit(GlobalState* gsv, DstrFilter* filter) { return FltAutoSetup(gsv, filter, "kvauto"); }

StatusCode FltAutoIcfInit(GlobalState* gsv, DstrFilter* filter) { return FltAutoSetup(gsv, filter, "icf"); }

StatusCode FltAutoFindDir(GlobalState* gsv, PathBuffer* out) {
  if (FindBesideCommon(gsv, out) || FindUnderPath(gsv, out)) return kOk;
  // The failed attempts may have left their last candidate in `out`.
  out->clear();
  return kFailed;
}

}  // namespace zum
