/*
 * Loads the keyed file against a fixed schema, insists on version 1 and on a named index, and
 * hands the parsed directories and then the index name back through the two out parameters.
 */
#include "collection/opening/preferences_file.h"

#include "core/runtime/message.h"
#include "messages/collection_work.h"
#include "messages/collections.h"
#include "storage/config/cdb.h"
#include "storage/files/path_list.h"

namespace zum {
namespace {

enum class Key { kVersion = 1, kPartIndex, kDataPath };

constexpr CdbKeyword kSchema[] = {
    CdbKey("preferences", Key::kVersion, kCdbInt),
    CdbKey("part_index", Key::kPartIndex, kCdbFileName),
    CdbKey("data_path", Key::kDataPath, kCdbString),
};

}  // namespace

StatusCode IdxReadPreferences(GlobalState* gsv, const char* path, PathList** data_path, PathBuffer* descriptor) {
  ScopedCdb file(gsv);
  ZUM_TRY(file.load(path, msg::kCollectionFileKind, kSchema));
  if (file->number_of(Key::kVersion) != 1) return ReportFailure(gsv, msg::kCollectionMissing, path);
  const char* index = file->text_of(Key::kPartIndex);
  if (index == nullptr) return ReportFailure(gsv, msg::kPreferencesWithoutIndex, path);
  const char* directories = file->text_of(Key::kDataPath);
  // Without a data_path entry `*data_path` stays as the caller set it, so it needs a value
  // beforehand. Only an answer below kOk counts as a failed parse.
  if (directories != nullptr && IO_path_parse(gsv, directories, path, PathCheck::kNone, data_path) < kOk)
    return kFailed;
  return PathAssign(gsv, index, descriptor);
}

}  // namespace zum
