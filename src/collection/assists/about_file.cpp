/*
 * Keeps the descriptive fields of a collection, on disk as a series of generations of which the
 * newest counts, and in memory as the list about_fields. AbtEnsure sees to it that a writable
 * collection has a first generation, AbtFieldsMerge writes a changed version to a path of the
 * caller's choice, and AbtInstall turns such a file into the next generation. AbtRefresh fills the
 * list in memory from the newest file, or with a few made-up fields where the collection is not a
 * tree. The document count, and the dates where they can be told, are worked out at that moment
 * and not taken as stored.
 */
#include "collection/assists/about_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "collection/assists/assist_record.h"
#include "collection/partitions/partition_list.h"
#include "collection/status/collection_files.h"
#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "core/runtime/message_text.h"
#include "core/strings/strings.h"
#include "messages/collection_work.h"
#include "messages/collections.h"
#include "storage/channels/channel_layer.h"
#include "storage/channels/channel_utilities.h"
#include "storage/config/cdb.h"
#include "storage/config/escapes.h"
#include "storage/config/writer.h"
#include "storage/dates/date_format.h"
#include "storage/files/directory.h"
#include "storage/files/revisions.h"
#include "storage/streams/output.h"

namespace zum {
namespace {

constexpr char kCreationDate[] = "ZumCreationDate";
constexpr char kModificationDate[] = "ZumModificationDate";
constexpr char kNumberDocuments[] = "ZumNumberDocuments";
constexpr char kDescription[] = "ZumDescription";

enum class Key { kAbout = 1, kField, kExternalName, kValue };

// The schema is built from the inside out: a collection_about holds any number of field_name
// entries, each with an external_name and a value.
constexpr CdbKeyword kExternalNameKey = CdbKey("external_name", Key::kExternalName, kCdbString);
constexpr CdbKeyword kValueKey = CdbKey("value", Key::kValue, kCdbString);
constexpr CdbKeyword kFieldKeys[] = {kExternalNameKey, kValueKey};
constexpr CdbKeyword kFieldKey = CdbKey("field_name", Key::kField, kCdbString).repeatable().holding(kFieldKeys);
constexpr CdbKeyword kAboutKeys[] = {kFieldKey};
constexpr CdbKeyword kSchema[] = {CdbKey("collection_about", Key::kAbout).holding(kAboutKeys)};

StatusCode Load(ScopedCdb* file, const char* path) {
  return file->load(path, msg::kCollectionFileKind, kSchema, kSchema[0].name) == kOk ? kOk : kFailed;
}

StatusCode ResolveNewest(GlobalState* gsv, AssistRecord* assists) {
  return ResolveGeneration(gsv, assists->directory, kAboutExtension, &assists->about_path);
}

std::string Quoted(const char* text) {
  constexpr std::size_t kLongestEscape = 4;
  // Room for each character to become an escape of four, and for the closing null: a text of 3
  // gets 4 * (3 + 1) = 16 bytes.
  std::string escaped(kLongestEscape * (std::strlen(text) + 1), '\0');
  STR_encode_escapes(escaped.data(), escaped.size(), text);
  // Going through c_str leaves out the unused rest of the buffer.
  return '"' + std::string(escaped.c_str()) + '"';
}

// The name and the value go in as they are, so the caller quotes those that need it. The external
// name is quoted here.
std::string FieldLines(GlobalState* gsv, const std::string& name, MessageCode external_name, const std::string& value) {
  return "field_name: " + name + "\n{\nexternal_name: " + Quoted(MSG_text(gsv, external_name)) + "\nvalue: " + value +
         "\n}\n";
}

StatusCode WriteFile(GlobalState* gsv, const char* path, FunctionRef<StatusCode(OutputStream*)> write) {
  OutputStream* stream = nullptr;
  ZUM_TRY(OSTR_open_file(gsv, path, {}, &stream));
  const StatusCode written = write(stream);
  // The stream is closed even when writing has failed, and a failure of either one fails the
  // whole.
  return OSTR_close(gsv, stream) == kOk && written == kOk ? kOk : kFailed;
}

/// A null text stays null.
StatusCode AddField(GlobalState* gsv, AssistRecord* assists, const char* name, const char* external_name,
                    const char* value) {
  // The entry joins the list before its texts are copied. If a copy fails, the texts made so far
  // hang on the list, where AbtRefresh frees them with the rest.
  if (assists->about_fields.push_back({}) != kOk) return ReportFailure(gsv, msg::kCollectionOutOfMemory);
  const auto copy = [gsv](const char* text, const char** out) {
    return text == nullptr || (*out = HEAP_strdup(gsv, gsv->root_heap, text)) != nullptr;
  };
  AboutField& field = assists->about_fields.back();
  const bool copied = copy(name, &field.name) && copy(external_name, &field.external_name) && copy(value, &field.value);
  return copied ? kOk : ReportFailure(gsv, msg::kCollectionOutOfMemory);
}

using ValueText = std::array<char, kMessageSize>;

/// What the application is shown of a field: the stored text, or one made in `buffer`.
const char* ShownValue(GlobalState* gsv, const CollectionHandle* collection, const char* name, const char* stored,
                       ValueText* buffer) {
  // The stored number is not used: the partitions tell the current one.
  if (EqualIgnoringCase(gsv, name, kNumberDocuments)) {
    STR_snprintf(gsv, buffer->data(), buffer->size(), "%lu", PddDocumentTotal(collection));
    return buffer->data();
  }
  const bool is_modification = EqualIgnoringCase(gsv, name, kModificationDate);
  if (!is_modification && !EqualIgnoringCase(gsv, name, kCreationDate)) return stored;

  DATE date = kNoDate;
  // The modification date is the file time of the transaction log. The creation date, or a log
  // whose time cannot be read, falls back on the stored number.
  if (!is_modification || IO_file_time(gsv, collection->paths.transaction_log.c_str(), &date) != kOk) {
    date = stored != nullptr ? static_cast<DATE>(STR_atoi(stored)) : kNoDate;
  }
  // Without a date, or when formatting fails, the application sees the stored text.
  const bool formatted = date != kNoDate && DT_format(gsv, nullptr, date, buffer->data(), buffer->size()) >= kOk;
  return formatted ? buffer->data() : stored;
}

StatusCode AbtRead(GlobalState* gsv, CollectionHandle* collection, AssistRecord* assists) {
  ZUM_TRY(ResolveNewest(gsv, assists));
  // A collection that has no file yet is read successfully, with no fields.
  if (UTL_rev_missing(assists->about_path)) return kOk;
  ScopedCdb file(gsv);
  ZUM_TRY(Load(&file, assists->about_path.c_str()));
  for (const CdbEntry& field : file.record().entries(Key::kField)) {
    // Lasts for one field only, which is enough because AddField copies the value.
    ValueText buffer{};
    const char* value = ShownValue(gsv, collection, field.text(), field.text_of(Key::kValue), &buffer);
    ZUM_TRY(AddField(gsv, assists, field.text(), field.text_of(Key::kExternalName), value));
  }
  return kOk;
}

// For a collection without an about file: only a description, which names the descriptor's path,
// and the document count.
StatusCode AbtDefaults(GlobalState* gsv, CollectionHandle* collection, AssistRecord* assists) {
  const bool single = collection->state == CollectionState::kSingleIndex;
  std::string description = MSG_text(gsv, single ? msg::kAboutSingleIndex : msg::kAboutPreferencesFile);
  description += collection->paths.current_descriptor.view();
  ZUM_TRY(AddField(gsv, assists, kDescription, MSG_text(gsv, msg::kAboutDescription), description.c_str()));
  const std::string count = std::to_string(PddDocumentTotal(collection));
  return AddField(gsv, assists, kNumberDocuments, MSG_text(gsv, msg::kAboutNumberDocuments), count.c_str());
}

// The fields whose shown values the library works out itself, and which AbtFieldsMerge does not
// let an application change.
bool IsProtected(GlobalState* gsv, const char* name) {
  return EqualIgnoringCase(gsv, name, kModificationDate) || EqualIgnoringCase(gsv, name, kCreationDate) ||
         EqualIgnoringCase(gsv, name, kNumberDocuments);
}

/// The text is not copied. Null when memory has run out.
CdbEntry* AppendEntry(GlobalState* gsv, CDB* file, CdbEntry* container, const CdbKeyword& key, const char* text) {
  constexpr int kNameAndValue = 2;
  CdbEntry* entry = CDB_new_entry(gsv, file, CdbListEnd(container), key.name, key.id);
  // The entry has two arguments, of which the one at index 1 is the value.
  const bool made =
      entry != nullptr && CDB_set_nargs(gsv, file, entry, kNameAndValue) == kOk && CDB_set_arg(entry, 1, text) == kOk;
  return made ? entry : nullptr;
}

// Takes out each old entry of the same name and adds the new one at the end of the record, so a
// changed field also moves to the end.
StatusCode MergeField(GlobalState* gsv, const ScopedCdb& file, const AboutField& field) {
  const char* external_name = field.external_name;
  for (const CdbEntry& old : file.record().entries(Key::kField)) {
    if (!EqualIgnoringCase(gsv, old.text(), field.name)) continue;
    // A change that gives no external name keeps the old one. With several old entries, the first
    // that has one decides.
    if (external_name == nullptr) external_name = old.text_of(Key::kExternalName);
    ZUM_TRY(CDB_unlink(&file.record(), &old));
  }
  // An empty value deletes the field: its old entries are gone by now and nothing is added.
  if (field.value == nullptr || *field.value == '\0') return kOk;

  CdbEntry* entry = AppendEntry(gsv, file.get(), &file.record(), kFieldKey, field.name);
  const bool made =
      entry != nullptr &&
      (external_name == nullptr || AppendEntry(gsv, file.get(), entry, kExternalNameKey, external_name) != nullptr) &&
      AppendEntry(gsv, file.get(), entry, kValueKey, field.value) != nullptr;
  return made ? kOk : ReportFailure(gsv, msg::kCollectionOutOfMemory);
}

}  // namespace

// Written under a temporary name, so that another process never reads half a generation.
StatusCode AbtEnsure(GlobalState* gsv, CollectionHandle* collection) {
  AssistRecord& assists = collection->assists;
  ZUM_TRY(ResolveNewest(gsv, &assists));
  // A read-only collection is not given a file, and that is no failure.
  if (!UTL_rev_missing(assists.about_path) || collection->mode->read_only) return kOk;
  PathBuffer temporary;
  ZUM_TRY(UtlTempNameReserve(gsv, collection, &temporary, assists.directory, "tmp"));
  if (AbtCreate(gsv, collection, temporary.c_str()) == kOk) return kOk;
  // AbtInstall removes the temporary file when all goes well, so it is left over only after a
  // failure.
  static_cast<void>(IO_unlink(gsv, temporary.c_str()));
  return kFailed;
}

StatusCode AbtCreate(GlobalState* gsv, CollectionHandle* collection, const char* path) {
  const auto write_lines = [&](std::string_view lines) {
    return WriteFile(gsv, path, [&](OutputStream* stream) { return CdbWriteLines(gsv, stream, lines); });
  };
  // The date is that of the file system's clock, like the transaction log's, which is shown beside it.
  std::string text = "$control: 1\n";
  DATE now = kNoDate;
  // The file is written twice. This first, nearly empty version exists only to get a time from the
  // file system, and the second replaces it with the dates filled in.
  ZUM_TRY(write_lines(text));
  ZUM_TRY(IO_file_time(gsv, path, &now));
  ValueText seconds{};
  // Ten digits with leading zeros: 987654321 becomes 0987654321.
  STR_snprintf(gsv, seconds.data(), seconds.size(), "%010.10lu", now);

  text += "collection_about:\n{\n";
  text += FieldLines(gsv, kCreationDate, msg::kAboutCreationDate, seconds.data());
  // A new collection starts with both dates the same.
  text += FieldLines(gsv, kModificationDate, msg::kAboutModificationDate, seconds.data());
  text += FieldLines(gsv, kNumberDocuments, msg::kAboutNumberDocuments, "0");
  text += FieldLines(gsv, Quoted("ZumName"), msg::kAboutName, Quoted(collection->path.c_str()));
  text += FieldLines(gsv, "ZumType", msg::kAboutType, Quoted(" "));
  text += FieldLines(gsv, kDescription, msg::kAboutDescription, Quoted(" "));
  ZUM_TRY(write_lines(text + "}\n"));
  return AbtInstall(gsv, collection, path);
}

StatusCode AbtInstall(GlobalState* gsv, CollectionHandle* collection, const char* path) {
  AssistRecord& assists = collection->assists;
  // If there is no file at `path`, no generation is added and only the times of the existing ones
  // are renewed.
  if (IO_file_exists(gsv, path)) {
    PathBuffer next;
    ZUM_TRY(UTL_rev_next(gsv, assists.directory.c_str(), kAboutPattern, kAboutExtension, &next));
    if (QCT_copy_file(gsv, next.c_str(), path) != kOk || IO_unlink(gsv, path) != kOk) return kFailed;
    // Changed only after the copy is complete and the source removed, so a failure leaves the
    // record with the generation it had.
    assists.about_path = next;
  }
  // Housekeeping leaves the older generations alone for a while, for those who are reading them.
  const auto touch = [gsv](const char* generation) { return QCT_touch(gsv, ChannelClass::kDirect, generation); };
  return IO_walkdir(gsv, assists.directory.c_str(), kAboutPattern, touch) < 0 ? kFailed : kOk;
}

StatusCode AbtRefresh(GlobalState* gsv, CollectionHandle* collection) {
  AssistRecord* assists = &collection->assists;
  // Emptied first, since loading appends to the list. A virtual collection is left with no fields.
  AbtFieldsFree(gsv, &assists->about_fields);
  if (collection->is_virtual()) return kOk;
  const auto load = collection->is_tree() ? AbtRead : AbtDefaults;
  if (load(gsv, collection, assists) == kOk) return kOk;
  // A load that fails halfway leaves no partial list behind.
  AbtFieldsFree(gsv, &assists->about_fields);
  return kFailed;
}

StatusCode AbtFieldsMerge(GlobalState* gsv, CollectionHandle* collection, const char* path,
                          std::span<const AboutField> fields, AboutAuthor author) {
  // There must be a generation to merge into, so a first one is made where it is missing.
  ZUM_TRY(AbtEnsure(gsv, collection));
  ZUM_TRY(ResolveNewest(gsv, &collection->assists));
  ScopedCdb file(gsv);
  ZUM_TRY(Load(&file, collection->assists.about_path.c_str()));
  for (const AboutField& field : fields) {
    // A protected field from an application brings a warning and is passed over, and the rest are
    // still merged. For another author the protection does not apply.
    if (author == AboutAuthor::kApplication && IsProtected(gsv, field.name)) {
      MSG_report(gsv, MessageLevel::kWarning, msg::kAboutFieldProtected, field.name);
    } else {
      ZUM_TRY(MergeField(gsv, file, field));
    }
  }
  // The result goes to the caller's path, and the newest generation stays as it is until
  // AbtInstall is called.
  ZUM_TRY(WriteFile(gsv, path, [&](OutputStream* stream) { return CDB_dump(gsv, file.get(), kSchema, stream); }));
  // Reads the written file back, so that one that cannot be parsed is reported here and not first
  // after it has been installed.
  return Load(&file, path);
}

}  // namespace zum
