/*
 * Packs a database into a fresh container, renames a database with its separate files, and
 * compares the file names of two databases. All three start from FilesOf, which lists each file
 * once with its open channel. New files are written under temporary names and get their final ones
 * when complete, so a reader does not meet a half-written file. Handles are closed before a main
 * file is replaced or renamed, which means that everything needed from them has to be gathered
 * earlier.
 */
#include "storage/database/packing.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "messages/channels.h"
#include "messages/database.h"
#include "storage/channels/container.h"
#include "storage/channels/scoped_channel.h"
#include "storage/database/database.h"
#include "storage/database/files.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"
#include "storage/paths/temp_names.h"

namespace zum {
namespace {

constexpr std::int32_t kCopyPieceBytes = 0x7C00;

/// A table file or a data file. Several tables and fields may share one.
struct DatabaseFile {
  std::string name;
  // What the descriptor asks for, not where the file lies now; IsMemberChannel on the channel
  // tells the latter.
  bool packed;
  ChannelHandle channel;  ///< `kNoChannel` for a descriptor.
  int opens;              ///< By this handle.
};

/// Each name once: the field table's two files, then the other tables, then the other data files.
std::vector<DatabaseFile> FilesOf(const QdbHandle* db) {
  std::vector<DatabaseFile> files;
  const auto add = [&](const QdbFileRecord& record, ChannelHandle channel) {
    const auto same = std::find_if(files.begin(), files.end(),
                                   [&](const DatabaseFile& file) { return file.name == record.name.data(); });
    if (same == files.end()) {
      files.push_back({record.name.data(), record.packed, channel, 1});
    } else {
      // The first entry's channel and packed flag stand. Three variable fields with one data file
      // give a single entry with `opens` at 3.
      ++same->opens;
    }
  };
  // A descriptor has no table states, so its channels must not be asked for.
  const bool is_open = !db->tables.empty();
  for (const QdbDataTable* table = db->schema->tables; table != nullptr; table = table->next) {
    add(table->file, is_open ? db->state_of(*table).channel : kNoChannel);
  }
  for (const auto& [table, field] : db->schema->fields) {
    if (field->type.kind == QdbStorageKind::kVariable)
      add(field->file, is_open ? db->data_file_of(*field) : kNoChannel);
  }
  // Those in front get into the container first when the number of members reaches its limit. The
  // stable form keeps the order of the others.
  std::stable_partition(files.begin(), files.end(), [](const DatabaseFile& file) {
    return file.name == kQdbFieldTableName || file.name == kQdbFieldValuesName;
  });
  return files;
}

/// A file that is written under a temporary name, and is removed unless it gets its final one.
class PendingFile {
 public:
  explicit PendingFile(GlobalState* gsv) : gsv_(gsv), channel_(gsv) {}
  ~PendingFile() {
    // The channel is closed before the file is removed, because some systems refuse to delete an
    // open file.
    channel_.close();
    if (exists_) static_cast<void>(IO_unlink(gsv_, path_.c_str()));
  }
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  [[nodiscard]] StatusCode create_beside(std::string_view path) {
    ZUM_TRY(IO_tmpname_beside(gsv_, path, &path_));
    ZUM_TRY(channel_.open(path_.c_str(), OpenMode::kCreate | OpenMode::kExclusive));
    // Set after the exclusive creation has succeeded. If the name was already taken, the file
    // there belongs to someone else and must not be removed by the destructor.
    exists_ = true;
    return kOk;
  }
  ChannelHandle channel() const { return channel_.get(); }

  [[nodiscard]] StatusCode install_as(const char* path) {
    // The contents are flushed before the rename, so the final name does not stand for unwritten
    // data. If either step fails, `exists_` stays true and the destructor removes the file.
    ZUM_TRY(channel_.close(QCT_CTL_FLUSH));
    ZUM_TRY(IO_rename(gsv_, path_.c_str(), path));
    exists_ = false;
    return kOk;
  }

 private:
  GlobalState* gsv_;
  ScopedChannel channel_;
  PathBuffer path_;
  bool exists_ = false;
};

void RemoveFiles(GlobalState* gsv, std::span<const PathBuffer> paths) {
  for (const PathBuffer& path : paths) {
    static_cast<void>(IO_unlink(gsv, path.c_str()));
  }
}

/// The separate files that a pack has to take care of when it ends.
struct PackLeavings {
  std::vector<PathBuffer> made;    ///< New ones beside the target.
  std::vector<PathBuffer> packed;  ///< Those of the source that have become members.
};

StatusCode PlaceBeside(GlobalState* gsv, const DatabaseFile& file, const PathBuffer& source_path, const char* target,
                       PackLeavings* leavings) {
  PathBuffer path;
  ZUM_TRY(QdbSeparateFilePath(gsv, target, file.name, &path));
  // A separate file that is already where the target needs it is left alone, as when a database is
  // packed onto itself.
  if (!IsMemberChannel(file.channel) && path.view() == source_path.view()) return kOk;
  // Just the paths that were free are noted, so undoing a failed pack does not remove files that
  // were there before. Noting one before its copy exists is harmless, since a failed removal is
  // ignored.
  if (!IO_path_exists(path.c_str())) leavings->made.push_back(path);
  return QDB_copy_file_raw(gsv, file.channel, target, file.name.c_str());
}

StatusCode FillContainer(GlobalState* gsv, const QdbHandle* db, ChannelHandle container, const char* target,
                         PackLeavings* leavings) {
  ZUM_TRY(QDIR_pack(gsv, container, kNoChannel));
  ScopedChannel marker(gsv);
  ZUM_TRY(QDB_open_marker(gsv, db, marker.out()));
  ZUM_TRY(QDIR_add(gsv, container, marker.get(), kMarkerMember));

  // The marker is a member too, so the count starts at 1.
  int members = 1;
  for (const DatabaseFile& file : FilesOf(db)) {
    PathBuffer separate;
    ZUM_TRY(QdbSeparateFilePath(gsv, db->path, file.name, &separate));
    // A file that the descriptor keeps out of the container would never be looked for in it.
    if (!file.packed || members == kMaxContainerMembers) {
      ZUM_TRY(PlaceBeside(gsv, file, separate, target, leavings));
      continue;
    }
    if (QDIR_add(gsv, container, file.channel, file.name.c_str()) < 0) return kFailed;
    ++members;
    // Noted for removal after an in-place pack. The main path is left out, because by then the new
    // container stands there.
    if (!IsMemberChannel(file.channel) && separate.view() != db->path.view()) leavings->packed.push_back(separate);
  }
  return kOk;
}

StatusCode Pack(GlobalState* gsv, const char* source, const char* target) {
  ScopedQdb db(gsv);
  ZUM_TRY(db.open(source, QdbOpenFlag::kSequential));
  if (db.get()->container == kNoChannel) return ReportError(gsv, msg::kNotAContainer, db.get()->path);
  PathBuffer destination = db.get()->path;
  if (target != nullptr) ZUM_TRY(PathAssign(gsv, target, &destination));
  // The paths are compared as text.
  const bool replaces_source = destination.view() == db.get()->path.view();

  PackLeavings leavings;
  ScopeGuard undo([&] { RemoveFiles(gsv, leavings.made); });
  // Declared after `undo`, so on a failure the temporary container is closed and removed before
  // the copies beside it.
  PendingFile packed(gsv);
  ZUM_TRY(packed.create_beside(destination));
  ZUM_TRY(FillContainer(gsv, db.get(), packed.channel(), destination.c_str(), &leavings));
  // The source is closed before the new container takes its name, since both may be the same path.
  // From here on the handle cannot be used.
  ZUM_TRY(db.close());
  ZUM_TRY(packed.install_as(destination.c_str()));
  undo.dismiss();

  // The members hide these from now on, so one that cannot be removed costs only its space.
  if (replaces_source) RemoveFiles(gsv, leavings.packed);
  return kOk;
}

struct Renaming {
  PathBuffer from;
  PathBuffer to;
};

/// The main file comes last, so that the new name never stands for a database that lacks a file.
StatusCode PlanRenamings(GlobalState* gsv, const QdbHandle* db, const char* new_name, std::vector<Renaming>* out) {
  Renaming main{.from = db->path, .to = {}};
  // The new name replaces the last part of the path, so the database stays in its directory.
  ZUM_TRY(PathConcat(gsv, {PathDirectoryPart(db->path), new_name}, &main.to));
  for (const DatabaseFile& file : FilesOf(db)) {
    if (file.channel == kNoChannel || IsMemberChannel(file.channel)) continue;
    // More uses than this handle accounts for mean that someone else has the file open, so it
    // keeps its name. With `opens` at 2, a use count of 3 is enough.
    if (QCT_use_count(gsv, file.channel) > file.opens) continue;
    Renaming& separate = out->emplace_back();
    ZUM_TRY(QdbSeparateFilePath(gsv, main.from, file.name, &separate.from));
    ZUM_TRY(QdbSeparateFilePath(gsv, main.to, file.name, &separate.to));
  }
  out->push_back(main);
  return kOk;
}

StatusCode RenameAllOrNone(GlobalState* gsv, std::span<const Renaming> renamings) {
  for (std::size_t done = 0; done < renamings.size(); ++done) {
    if (IO_rename(gsv, renamings[done].from.c_str(), renamings[done].to.c_str()) == kOk) continue;
    // If the third renaming fails, `done` is 2 and the first two are turned back. A failure in
    // turning back is ignored, and the call fails in any case.
    for (const Renaming& renaming : renamings.first(done)) {
      static_cast<void>(IO_rename(gsv, renaming.to.c_str(), renaming.from.c_str()));
    }
    return kFailed;
  }
  return kOk;
}

}  // namespace

StatusCode QDB_pack(GlobalState* gsv, const char* source, const char* target) {
  if (source == nullptr || *source == '\0') return ReportFailure(gsv, msg::kQdbNotFound, "");
  // Callers get one failure code, whatever the inner step returned.
  return Pack(gsv, source, target) == kOk ? kOk : kFailed;
}

StatusCode QDB_copy_file_raw(GlobalState* gsv, ChannelHandle source, const char* target, const char* name) {
  PathBuffer path;
  ZUM_TRY(QdbSeparateFilePath(gsv, target, name, &path));
  const auto buffer = MakeHeapArray<std::uint8_t>(gsv, gsv->root_heap, kCopyPieceBytes);
  if (!buffer) return ReportFailure(gsv, msg::kChannelOutOfMemory);
  PendingFile copy(gsv);
  ZUM_TRY(copy.create_beside(path));
  for (std::int32_t offset = 0;; offset += kCopyPieceBytes) {
    const std::int32_t piece = QCT_read(gsv, source, offset, kCopyPieceBytes, buffer.get());
    if (piece < 0) return kFailed;
    if (piece > 0 && QCT_write(gsv, copy.channel(), offset, piece, buffer.get()) != piece) return kFailed;
    // A short piece marks the end. A file of exactly one piece, 31744 bytes, takes a second read
    // that gives 0 and writes nothing; an empty file is installed as an empty copy.
    if (piece < kCopyPieceBytes) return copy.install_as(path.c_str());
  }
}

StatusCode QDB_rename(GlobalState* gsv, QdbHandle* db, const char* new_name) {
  // The handle is taken over and closed on each path, failures included, so the caller must not
  // use it afterwards.
  ScopedQdb owner(gsv, db);
  if (db->flags.has(QdbOpenFlag::kDescriptorOnly)) return owner.close();
  std::vector<Renaming> renamings;
  // The plan needs the open channels and the old path, so it is made before the close. It holds
  // its own paths, which stay valid once the handle is gone.
  if (PlanRenamings(gsv, db, new_name, &renamings) != kOk || owner.close() != kOk) return kFailed;
  return RenameAllOrNone(gsv, renamings);
}

StatusCode QDB_name_clash(GlobalState* /*gsv*/, const QdbHandle* a, const QdbHandle* b) {
  const std::vector<DatabaseFile> first = FilesOf(a);
  const std::vector<DatabaseFile> second = FilesOf(b);
  const auto clash = [](const DatabaseFile& x, const DatabaseFile& y) {
    // Names that start with '$' may occur in both databases without counting as a clash.
    return x.name == y.name && !x.name.starts_with('$');
  };
  return std::find_first_of(first.begin(), first.end(), second.begin(), second.end(), clash) == first.end() ? kOk
                                                                                                            : kFailed;
}

}  // namespace zum
