// The lists beside a descriptor that help with queries: all words of the partitions, and all values of some fields.
#include <array>
#include <cstring>
#include <vector>

#include "core/containers/hash_table.h"
#include "core/runtime/heap.h"
#include "engine/descriptor/writer_state.h"
#include "engine/partition/partition.h"
#include "engine/word_merge/word_merge.h"
#include "messages/partition_descriptor_progress.h"
#include "messages/partition_descriptors.h"
#include "storage/channels/channel_layer.h"
#include "storage/database/fields.h"
#include "storage/database/packing.h"
#include "storage/database/special_drivers.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"
#include "storage/paths/temp_names.h"

namespace zum {
namespace {

using enum MessageLevel;

constexpr char kWordsName[] = "words.wld";
constexpr char kWordsExtension[] = "wld";
constexpr char kChoicesExtension[] = "chd";
constexpr std::int32_t kChoiceSize = 768 + 1;
constexpr std::size_t kChoiceBuckets = 1024;

/// The values of one field of the choices list, each once. Values that differ only in case are two.
class ChoiceSet {
 public:
  ChoiceSet(GlobalState* gsv, const char* field) : gsv_(gsv), field_(field) {}
  ~ChoiceSet() {
    HASH_free(gsv_, table_);
    if (heap_ != nullptr) HEAP_destroy(gsv_, heap_);
  }
  ChoiceSet(const ChoiceSet&) = delete;
  ChoiceSet& operator=(const ChoiceSet&) = delete;

  [[nodiscard]] StatusCode open() {
    heap_ = HEAP_create(gsv_, 0, 0, "CHOICES");
    if (heap_ == nullptr) return no_memory();
    return HASH_new(gsv_, "CHOICES", &table_, kChoiceBuckets);
  }

  /// Keeps `value`, and tells whether it was new.
  [[nodiscard]] StatusCode add(const char* value, bool* added) {
    *added = false;
    for (const HashEntry* entry = HASH_find(gsv_, table_, value, HashMiss::kQuiet); entry != nullptr;
         entry = entry->link) {
      if (std::strcmp(entry->key, value) == 0) return kOk;
    }
    HashEntry* entry = HeapNew<HashEntry>(gsv_, heap_);
    if (entry == nullptr || (entry->key = HEAP_strdup(gsv_, heap_, value)) == nullptr) return no_memory();
    HASH_insert(gsv_, table_, entry);
    *added = true;
    return kOk;
  }

 private:
  StatusCode no_memory() const { return ReportFailure(gsv_, msg::kPddChoicesNoMemory, field_); }

  GlobalState* gsv_;
  const char* field_;
  Heap* heap_ = nullptr;
  HashTable* table_ = nullptr;
};

StatusCode DeleteList(const PrtiWriter& writer, const PathBuffer& path) {
  writer.tell(kStatus, msg::kPddDeleting, path);
  return IO_unlink(writer.gsv, path.c_str());
}

std::vector<std::string> WordSources(const PrtiWriter& writer, const char* existing) {
  std::vector<std::string> sources;
  if (writer.request.words == PrtiAssistMode::kRebuild) {
    for (const PrtiEntry& entry : writer.entries)
      sources.emplace_back(PathWithoutExtension(entry.ddd_path));
    return sources;
  }
  for (const char* list : {existing, writer.request.further_words}) {
    if (list != nullptr) sources.emplace_back(list);
  }
  return sources;
}

StatusCode CreateWordList(const PrtiWriter& writer, const PathBuffer& path, ScopedQdb* list) {
  const std::string own = writer.style_file(kWordsExtension);
  PathBuffer found;
  ZUM_TRY(PathBeside(writer.gsv, writer.path, own, &found));
  const char* layout = IO_file_exists(writer.gsv, found.c_str()) ? own.c_str() : kWordsExtension;
  return list->create(path.c_str(), layout, QdbOpenFlag::kSequential);
}

/// Calls `visit` with the text of each row.
StatusCode ForEachValue(GlobalState* gsv, QdbHandle* table, FieldId field, FunctionRef<StatusCode(const char*)> visit) {
  std::array<char, kChoiceSize> text{};
  const std::int32_t rows = QDBF_count(gsv, table, field);
  for (RecNo row = 0; row < rows; ++row) {
    ZUM_TRY(QDBF_get_text(gsv, table, field, row, text.data(), kChoiceSize));
    ZUM_TRY(visit(text.data()));
  }
  return kOk;
}

StatusCode GatherChoices(const PrtiWriter& writer, QdbHandle* list, FieldId field) {
  GlobalState* gsv = writer.gsv;
  const char* name = QDBF_name(gsv, list, field);
  writer.tell(kStatus, msg::kPddChoiceField, name);
  ChoiceSet known(gsv, name);
  ZUM_TRY(known.open());
  bool added = false;
  ZUM_TRY(ForEachValue(gsv, list, field, [&](const char* value) { return known.add(value, &added); }));

  const auto add = [&](const char* value) {
    ZUM_TRY(known.add(value, &added));
    return added ? QDBF_set_text(gsv, list, field, QDBF_count(gsv, list, field), value) : kOk;
  };
  for (const PrtiEntry& entry : writer.entries) {
    const FieldId source = QDBN_find_field(gsv, entry.ddd.get(), name);
    if (source < 0 || (writer.request.choices == PrtiAssistMode::kAdd && entry.row != PrtiEntry::kAdded)) continue;
    FieldId target = kNoField;
    ZUM_TRY(QDBF_indirect_target(gsv, entry.ddd.get(), source, &target));
    ZUM_TRY(ForEachValue(gsv, entry.ddd.get(), target != kNoField ? target : source, add));
  }
  return kOk;
}

StatusCode OpenChoices(const PrtiWriter& writer, const PathBuffer& path, ScopedQdb* list) {
  if (writer.request.choices == PrtiAssistMode::kAdd) return list->open(path.c_str(), QdbOpenFlag::kUpdate);
  const std::string layout = writer.style_file(kChoicesExtension);
  if (!writer.request.choice_fields.empty()) {
    PathBuffer file;
    ZUM_TRY(PathBeside(writer.gsv, writer.path, layout, &file));
    writer.tell(kStatus, msg::kPddWritingChoiceStyle, file);
    ZUM_TRY(PrtiChoicesDescriptor(writer.gsv, file.c_str(), writer.request.choice_fields));
  }
  return list->create(path.c_str(), layout.c_str());
}

}  // namespace

StatusCode PrtiWords(const PrtiWriter& writer) {
  GlobalState* gsv = writer.gsv;
  PathBuffer path;
  ZUM_TRY(PathBeside(gsv, writer.path, kWordsName, &path));
  if (writer.request.words == PrtiAssistMode::kDelete) return DeleteList(writer, path);

  const bool exists = IO_file_exists(gsv, path.c_str());
  const std::vector<std::string> sources = WordSources(writer, exists ? path.c_str() : nullptr);
  if (sources.empty()) return kOk;
  std::vector<const char*> names;
  names.reserve(sources.size());
  for (const std::string& source : sources)
    names.push_back(source.c_str());

  PathBuffer target = path;
  if (exists) ZUM_TRY(IO_tmpname_beside(gsv, path, &target));
  ScopedQdb list(gsv);
  ZUM_TRY(CreateWordList(writer, target, &list));
  const MrgArgs merge = {.target = list.get(),
                         .sources = names,
                         .source_extension = kDidExtension,
                         .verbose = writer.request.verbose,
                         .options = kWordListParts};
  if (MrgRun(gsv, merge) != kOk) {
    QDB_delete(gsv, list.release());
    return kFailed;
  }
  return exists ? QDB_rename(gsv, list.release(), kWordsName) : list.close();
}

StatusCode PrtiChoices(const PrtiWriter& writer) {
  GlobalState* gsv = writer.gsv;
  PathBuffer path;
  ZUM_TRY(PathBeside(gsv, writer.path, "choices.chd", &path));
  if (writer.request.choices == PrtiAssistMode::kDelete) return DeleteList(writer, path);

  ScopedQdb list(gsv);
  ZUM_TRY(OpenChoices(writer, path, &list));
  std::vector<std::uint8_t> derived(static_cast<std::size_t>(QDB_field_count(gsv, list.get())));
  QDB_mark_derived(gsv, list.get(), derived);
  for (std::size_t field = 0; field < derived.size(); ++field) {
    if (derived[field] == 0) ZUM_TRY(GatherChoices(writer, list.get(), static_cast<FieldId>(field)));
  }
  return list.close();
}

}  // namespace zum
