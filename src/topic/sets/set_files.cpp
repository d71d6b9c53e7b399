/*
 * Works out where the files of a knowledge base's topics lie, and keeps the stamps that tie a
 * topic index to its set. A search for the system set tries the newest generation first and falls
 * back on the fixed name that TopSetFileName composes. The path of a topic index can depend on
 * that search, because in some collections the stem of the set file names one of its directories.
 * The stamps that are compared and written come from the current topic state, so that state must
 * already describe the right set.
 */
#include "topic/sets/set_files.h"

#include "core/base/characters.h"
#include "storage/database/fields.h"
#include "storage/files/file_system.h"
#include "storage/files/revisions.h"
#include "storage/paths/path.h"
#include "topic/sets/stored_driver.h"

namespace zum {
namespace {

constexpr char kGenerations[] = "????????.std";
constexpr char kSystemDirectory[] = "systop";

std::string_view WithoutTrailingSlash(std::string_view path) {
  // The size test keeps a lone "/" whole, while "kb//" becomes "kb".
  while (path.size() > 1 && path.ends_with('/'))
    path.remove_suffix(1);
  return path;
}

// Extends `path` in place, so each further call goes one level deeper. Without `create` the disk
// is not looked at and the directory may not exist.
StatusCode EnterDirectory(GlobalState* gsv, std::string_view name, bool create, PathBuffer* path) {
  ZUM_TRY(PathJoin(gsv, *path, name, path));
  if (!create || IO_is_dir(path->c_str())) return kOk;
  return IO_mkdir(gsv, path->c_str());
}

// Each generation of the system set has its own directory, so that readers of the old one are not disturbed.
StatusCode DirectoryInCollection(GlobalState* gsv, std::string_view collection, const char* kb, bool create,
                                 PathBuffer* out) {
  PathBuffer set_file;
  // A failed read still leaves a pattern in `set_file`, so the status has to be tested before the
  // path is used.
  if (TopicSetRead(gsv, kb, &set_file) != kOk || TopicSetMissing(gsv, set_file)) return kFailed;
  ZUM_TRY(PathJoin(gsv, collection, "topicidx", out));
  // For the knowledge base "/data/kb/" and the set file 00000007.std, the result is
  // topicidx/kb/00000007 below the collection.
  ZUM_TRY(EnterDirectory(gsv, IO_basename(WithoutTrailingSlash(kb)), create, out));
  return EnterDirectory(gsv, IO_stem(set_file), create, out);
}

// Without a topic state the stamps are default ones, not a failure. A role other than the user's
// gets the system stamps.
TopicStamps OpenStamps(const GlobalState* gsv, TopicSetRole kind) {
  const TopicState* state = CurrentTopicState(gsv);
  if (state == nullptr) return {};
  return kind == TopicSetRole::kUser ? state->user_stamps : state->system_stamps;
}

}  // namespace

std::string TopBackupName(TopicSetRole kind, std::string_view set_file) {
  // The stem is kept, so kb/00000007.std is backed up as kb/00000007.sbk.
  return std::string(PathWithoutExtension(set_file)) + (kind == TopicSetRole::kSystem ? ".sbk" : ".ubk");
}

StatusCode TopSetFileName(GlobalState* gsv, TopicSetRole kind, std::string_view kb, PathBuffer* out) {
  kb = WithoutTrailingSlash(kb);
  const std::string extension = std::string(".") + TopSetExtension(kind);
  // The extension is compared without regard to case, so a path that ends in .STD is also taken as
  // the set file itself. Otherwise "data/kb" gives data/kb/systop/kb.std for the system set.
  if (EqualIgnoringCase(gsv, IO_extension(kb), extension)) return PathAssign(gsv, kb, out);
  const char* directory = kind == TopicSetRole::kSystem ? kSystemDirectory : "usrtop";
  return PathConcat(gsv, {kb, "/", directory, "/", IO_stem(kb), extension}, out);
}

bool TopFindSetFile(GlobalState* gsv, TopicSetRole kind, const char* kb, PathBuffer* out) {
  out->clear();
  if (kind == TopicSetRole::kSystem && IO_is_dir(kb)) {
    // An empty path counts as no generation even when the status is good, and the search goes on
    // to the fixed name.
    if (UTL_rev_current(gsv, kb, kGenerations, TopSetExtension(kind), out) == kOk && !out->empty()) return true;
  }
  if (TopSetFileName(gsv, kind, kb, out) == kOk && IO_path_exists(out->c_str())) return true;
  // The path tried last is replaced here, so a caller must go by the return value and not by
  // whether `out` is filled. A pattern that does not fit leaves `out` empty.
  if (!out->assign({kb, "/", kGenerations})) out->clear();
  return false;
}

StatusCode TopNextSetFile(GlobalState* gsv, const char* kb, PathBuffer* out) {
  const StatusCode status = UTL_rev_next(gsv, kb, kGenerations, TopSetExtension(TopicSetRole::kSystem), out);
  if (status != kOk) out->clear();
  return status;
}

StatusCode TopicSetRead(GlobalState* gsv, const char* kb, PathBuffer* out) {
  return TopFindSetFile(gsv, TopicSetRole::kSystem, kb, out) ? kOk : kFailed;
}

bool TopicSetMissing(GlobalState* /*gsv*/, std::string_view path) {
  return UTL_rev_missing(path) && path.find(kSystemDirectory) == std::string_view::npos;
}

StatusCode TopIndexFileName(GlobalState* gsv, const TopicIndexCollection& collection, TopicSetRole kind, const char* kb,
                            std::string_view partition, PathBuffer* out, bool create) {
  out->clear();
  // A null `kb` is replaced by the open set's path, but an empty one is not: it fails on the next
  // line.
  if (kb == nullptr && CurrentTopicState(gsv) != nullptr) kb = CurrentTopicState(gsv)->system_path;
  if (kb == nullptr || *kb == '\0') return kFailed;

  PathBuffer directory;
  if (collection.state == TopicIndexCollection::kDirectory || collection.state == TopicIndexCollection::kOldVersion) {
    // The directory comes from the system set file even for a user index, so the call fails when
    // there is no such file. In the other branch `create` has no effect.
    ZUM_TRY(DirectoryInCollection(gsv, collection.path, kb, create, &directory));
  } else {
    const char* name = kind == TopicSetRole::kSystem ? "sysind" : kind == TopicSetRole::kUser ? "usrind" : "";
    ZUM_TRY(PathConcat(gsv, {kb, "/", name}, &directory));
  }
  return PathConcat(gsv, {directory, "/", partition, kind == TopicSetRole::kSystem ? ".sid" : ".uid"}, out);
}

// The first difference decides the result, in the order word index, major, minor. With the set at
// 4.2, an index at 4.1 gives kMinorDiffers, and one at 3.1 gives kMajorDiffers without its minor
// stamp being read.
StampMatch TopStampCheck(GlobalState* gsv, QdbHandle* table, std::uint32_t did_stamp, TopicSetRole kind) {
  const auto differs = [&](const char* field, std::uint32_t expected) {
    std::uint32_t stored = 0;
    return QDBN_get_int(gsv, table, field, 0, &stored) != kOk || stored != expected;
  };
  const TopicStamps stamps = OpenStamps(gsv, kind);
  if (did_stamp != 0 && differs(kDidStampField, did_stamp)) return StampMatch::kDidDiffers;
  if (differs(kMajorStampField, stamps.major)) return StampMatch::kMajorDiffers;
  return differs(kMinorStampField, stamps.minor) ? StampMatch::kMinorDiffers : StampMatch::kSame;
}

// Writing stops at the first failure, so a failed call can leave the earlier stamps stored. A
// `did_stamp` of 0 leaves that column as it was, just as TopStampCheck passes over it.
StatusCode TopStampWrite(GlobalState* gsv, QdbHandle* table, TopicSetRole kind, std::uint32_t did_stamp) {
  const auto write = [&](const char* field, std::uint32_t value) {
    return QDBN_set_int(gsv, table, field, 0, static_cast<std::int32_t>(value)) == kOk;
  };
  const TopicStamps stamps = OpenStamps(gsv, kind);
  const bool written = write(kMajorStampField, stamps.major) && write(kMinorStampField, stamps.minor) &&
                       (did_stamp == 0 || write(kDidStampField, did_stamp));
  return written ? kOk : kFailed;
}

}  // namespace zum
