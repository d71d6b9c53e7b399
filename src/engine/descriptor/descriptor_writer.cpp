#include "engine/descriptor/descriptor_writer.h"

#include <algorithm>
#include <array>

#include "core/base/characters.h"
#include "engine/descriptor/writer_state.h"
#include "engine/partition/owner.h"
#include "engine/partition/partition.h"
#include "engine/partition/pruning.h"
#include "messages/partition_descriptor_progress.h"
#include "messages/partition_descriptors.h"
#include "storage/channels/channel_layer.h"
#include "storage/database/fields.h"
#include "storage/files/file_system.h"
#include "storage/files/finder.h"
#include "storage/paths/path.h"
#include "storage/streams/file_list.h"
#include "storage/streams/output.h"

namespace zum {
namespace {

using enum MessageLevel;

constexpr char kDefaultStyle[] = "fashion";
constexpr char kListExtension[] = "pil";

/// That of the layout which replaced the style's own when an old collection was upgraded.
constexpr char kUpgradedExtension[] = "pd1";

bool Creates(const PrtiRequest& request) { return request.create != PrtiCreate::kUpdate; }

StatusCode EnsureDirectory(GlobalState* gsv, const char* path) { return IO_is_dir(path) ? kOk : IO_mkdir(gsv, path); }

StatusCode Locate(PrtiWriter* writer) {
  GlobalState* gsv = writer->gsv;
  PathBuffer name;
  ZUM_TRY(PathAssign(gsv, writer->request.descriptor, &name));
  ZUM_TRY(IO_set_extension(gsv, &name, kPddExtension, OldExtension::kKeep));
  if (IO_findfile(gsv, nullptr, name.c_str(), IO_FIND_DATA, &writer->path) == kOk) return kOk;

  if (!Creates(writer->request)) return ReportFailure(gsv, msg::kPddNotFound, name);
  if (writer->request.create == PrtiCreate::kNew) return PathAssign(gsv, name, &writer->path);
  const std::string directory(PathWithoutExtension(name));
  ZUM_TRY(EnsureDirectory(gsv, directory.c_str()));
  return PathJoin(gsv, directory, IO_basename(name), &writer->path);
}

StatusCode ChooseStyle(PrtiWriter* writer) {
  GlobalState* gsv = writer->gsv;
  const char* given = writer->request.style_base;
  writer->style_base = given != nullptr ? given : std::string(kDefaultStyle) + '/' + kDefaultStyle;
  if (given != nullptr || !Creates(writer->request)) return kOk;

  PathBuffer path;
  ZUM_TRY(PathBeside(gsv, writer->path, kDefaultStyle, &path));
  ZUM_TRY(EnsureDirectory(gsv, path.c_str()));
  ZUM_TRY(PathBeside(gsv, writer->path, writer->style_file(kPddExtension), &path));
  return IO_file_exists(gsv, path.c_str()) ? kOk : PrtiDefaultDescriptor(gsv, path.c_str());
}

StatusCode Create(PrtiWriter* writer) {
  const PartitionOwner owner = PrtOwner(writer->gsv, writer->request.collection);
  const bool upgraded =
      owner.descriptor_style != nullptr &&
      IO_path_exists((std::string(PathWithoutExtension(owner.descriptor_style)) + '.' + kUpgradedExtension).c_str());
  std::string layout = owner.style_base != nullptr ? owner.style_base : writer->style_base;
  layout.append(".").append(upgraded ? kUpgradedExtension : kPddExtension);
  return writer->descriptor.create(writer->path.c_str(), layout.c_str());
}

StatusCode OpenExisting(PrtiWriter* writer) {
  GlobalState* gsv = writer->gsv;
  ZUM_TRY(writer->descriptor.open(writer->path.c_str(), QdbOpenFlag::kUpdate));
  QdbHandle* table = writer->descriptor.get();
  const FieldId field = QDBN_field_id(gsv, table, kPddPathField);
  if (field < 0) return kFailed;
  for (RecNo row = 0; row < QDBF_count(gsv, table, field); ++row) {
    std::array<char, kMaxPath + 1> path{};
    ZUM_TRY(QDBF_get_text(gsv, table, field, row, path.data(), path.size()));
    if (path[0] != '\0') writer->entries.emplace_back(gsv, path.data(), row);
  }
  return kOk;
}

StatusCode ForEachFile(GlobalState* gsv, std::span<const char* const> arguments,
                       FunctionRef<StatusCode(const PathBuffer&)> visit) {
  FileList list;
  IO_flist_init(&list, arguments, nullptr);
  PathBuffer path;
  StatusCode status = kOk;
  while (status == kOk) {
    const StatusCode next = IO_flist_next(gsv, &list, &path);
    if (next == kFileListEnd) break;
    status = next == kOk ? visit(path) : kFailed;
  }
  IO_flist_close(gsv, &list);
  return status;
}

std::list<PrtiEntry>::iterator FindEntry(PrtiWriter* writer, std::string_view path) {
  return std::find_if(writer->entries.begin(), writer->entries.end(), [&](const PrtiEntry& entry) {
    return EqualIgnoringCase(writer->gsv, entry.name, IO_stem(path));
  });
}

StatusCode Remove(PrtiWriter* writer, std::span<const char* const> names) {
  writer->tell(kStatus, msg::kPddRemoving);
  return ForEachFile(writer->gsv, names, [&](const PathBuffer& name) {
    writer->tell(kStatus, msg::kPddPartition, name);
    const auto entry = FindEntry(writer, name);
    if (entry == writer->entries.end()) {
      writer->tell(kStatus, msg::kPddNothingToRemove, name);
    } else {
      writer->removed_rows.push_back(entry->row);
      writer->entries.erase(entry);
    }
    return kOk;
  });
}

StatusCode Add(PrtiWriter* writer, std::string_view path) {
  writer->tell(kVerbose, msg::kPddPartition, path);
  if (FindEntry(writer, path) != writer->entries.end()) {
    return ReportFailure(writer->gsv, msg::kPddDuplicate, IO_stem(path));
  }
  return PrtiReadPartition(*writer, &writer->entries.emplace_back(writer->gsv, path, PrtiEntry::kAdded));
}

StatusCode ReadPartitions(PrtiWriter* writer) {
  const PrtiRequest& request = writer->request;
  if (!writer->entries.empty()) writer->tell(kStatus, msg::kPddReadingExisting);
  for (PrtiEntry& entry : writer->entries) {
    writer->tell(kStatus, msg::kPddPartition, entry.path);
    ZUM_TRY(PrtiReadPartition(*writer, &entry));
  }

  if (request.add_list.empty() && request.add == nullptr) return kOk;
  writer->tell(kVerbose, msg::kPddAdding);
  for (const char* path : request.add_list)
    ZUM_TRY(Add(writer, path));
  if (!request.add_list.empty()) return kOk;
  return ForEachFile(writer->gsv, {&request.add, 1}, [&](const PathBuffer& path) {
    return Add(writer, PrtRelativePath(writer->gsv, PathWithoutExtension(path), writer->path));
  });
}

StatusCode WriteListFile(const PrtiWriter& writer) {
  GlobalState* gsv = writer.gsv;
  writer.tell(kStatus, msg::kPddWritingList);
  PathBuffer path = writer.path;
  ZUM_TRY(IO_set_extension(gsv, &path, kListExtension, OldExtension::kReplace));
  OutputStream* stream = nullptr;
  bool written = OSTR_open_file(gsv, path.c_str(), {}, &stream) == kOk;
  for (const PrtiEntry& entry : writer.entries)
    written = written && OSTR_puts(gsv, stream, entry.path) == kOk;
  return OSTR_close(gsv, stream) == kOk && written ? kOk : ReportFailure(gsv, msg::kPddListNotWritten, path);
}

StatusCode Gather(PrtiWriter* writer) {
  const PrtiRequest& request = writer->request;
  std::span<const char* const> removals = request.remove_list;
  if (removals.empty() && request.remove != nullptr) removals = {&request.remove, 1};
  if (Creates(request) && !removals.empty()) return ReportFailure(writer->gsv, msg::kPddRemovalFromNew);

  ZUM_TRY(Locate(writer));
  writer->tell(kVerbose, msg::kPddWriting, writer->path);
  ZUM_TRY(ChooseStyle(writer));
  ZUM_TRY(Creates(request) ? Create(writer) : OpenExisting(writer));
  if (!removals.empty()) ZUM_TRY(Remove(writer, removals));
  return ReadPartitions(writer);
}

StatusCode Write(PrtiWriter* writer) {
  const PrtiRequest& request = writer->request;
  if (request.numbering && !writer->entries.empty()) ZUM_TRY(PrtiNumber(writer));
  if (!request.no_list_file) ZUM_TRY(WriteListFile(*writer));
  writer->tell(kStatus, msg::kPddWritingRows);
  ZUM_TRY(PrtiWriteRows(*writer, std::max(PrtOwner(writer->gsv, request.collection).revision, 1U)));

  if (request.words != PrtiAssistMode::kNone) {
    writer->tell(kStatus, msg::kPddWritingWords);
    ZUM_TRY(PrtiWords(*writer));
  }
  if (request.choices != PrtiAssistMode::kNone) {
    writer->tell(kStatus, msg::kPddWritingChoices);
    ZUM_TRY(PrtiChoices(*writer));
  }
  for (PrtiEntry& entry : writer->entries)
    ZUM_TRY(entry.ddd.close());
  return writer->descriptor.close();
}

}  // namespace

StatusCode PrtiRun(GlobalState* gsv, const PrtiRequest& request) {
  PrtiWriter writer(gsv, request);
  return Gather(&writer) == kOk && Write(&writer) == kOk ? kOk : kFailed;
}

}  // namespace zum
