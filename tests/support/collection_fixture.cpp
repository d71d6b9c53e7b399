/*
 * Wraps the public collection calls for tests: it fills the argument records, turns results into
 * standard containers and reports failures through exceptions or expectations. A TestCollection
 * opens its collection when constructed, and its methods submit through the same SubmitItems that
 * is open to other callers. AboutOf builds on InfoOf, and the document count is taken from
 * AboutOf.
 */
#include "support/collection_fixture.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "support/test_state.h"

namespace zum::test {

void CollectionInfoDeleter::operator()(ZumCollectionGetInfoResult* info) const {
  EXPECT_EQ(ZumCollectionGetInfoFree(info), ZUM_OK);
}

CollectionInfo InfoOf(ZumCollection collection, std::uint16_t member_depth) {
  auto args = ZUM_RECORD_INIT(ZumCollectionGetInfoArgs);
  args.list_schema = args.list_about = ZUM_YES;
  args.member_depth = member_depth;
  ZumCollectionGetInfoResult* info = nullptr;
  const ZumStatus status = ZumCollectionGetInfo(collection, &args, &info);
  // Throws when there is no result, whatever the status says.
  if (info == nullptr) throw std::runtime_error("ZumCollectionGetInfo gave " + std::to_string(status));
  return CollectionInfo(info);
}

std::map<std::string, std::string> AboutOf(ZumCollection collection) {
  const CollectionInfo info = InfoOf(collection);
  std::map<std::string, std::string> values;
  for (const ZumAboutField* field : std::span(info->about_fields, info->about_count))
    values[field->name] = field->value != nullptr ? field->value : "";
  return values;
}

std::string MakeStyle(const TempDir& dir, const std::string& name, const std::map<std::string, std::string>& files) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / name);
  // Files take the style's new name and keep their extension: for "letters", style.ddd becomes
  // letters.ddd. `copy_file` throws if the target exists, so a name can be used once in a
  // directory.
  for (const fs::path& file : fs::directory_iterator(fs::path(InstallationPath()) / "style"))
    fs::copy_file(file, fs::path(dir / name) / (name + file.extension().string()));
  // Written after the copying, so that these texts replace the installed ones.
  for (const auto& [extension, text] : files)
    dir.write((fs::path(name) / name).replace_extension(extension).string(), text);
  return dir / name;
}

TestCollection::TestCollection(ZumSession session, const TempDir& dir, std::string name, const Adjust& adjust)
    : dir_(dir), name_(std::move(name)) {
  // A named string, because `args.path` points into it until the open returns.
  const std::string where = path();
  auto args = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  args.path = where.c_str();
  args.create = ZUM_YES;
  args.service_mode = kPlainService;
  // Runs last and can therefore override any of the fields set above.
  if (adjust) adjust(args);
  open_status_ = ZumCollectionOpen(session, &collection_, &args);
  // With `adjust`, a failed open may be what the test wants, and it can be read from
  // `open_status`.
  if (collection_ == nullptr && !adjust) {
    throw std::runtime_error("ZumCollectionOpen gave " + std::to_string(open_status_));
  }
}

ZumStatus SubmitItems(ZumCollection collection, std::uint32_t kind, const std::vector<std::string>& items,
                      ZumBoolean queue) {
  // The pointers borrow from `items`, which must stay unchanged until the submission returns.
  std::vector<const char*> texts;
  texts.reserve(items.size());
  for (const std::string& item : items)
    texts.push_back(item.c_str());
  auto args = ZUM_RECORD_INIT(ZumCollectionSubmitArgs);
  args.kind = kind;
  args.count = static_cast<std::uint32_t>(texts.size());
  args.items = texts.data();
  args.queue = queue;
  return ZumCollectionSubmit(collection, &args);
}

ZumStatus TestCollection::submit(std::uint32_t kind, const std::vector<std::string>& items, ZumBoolean queue) const {
  return SubmitItems(collection_, kind, items, queue);
}

std::vector<std::string> TestCollection::write(const std::vector<std::string>& texts) const {
  // Shared by all collections in the process, so no two texts get the same file name, even from
  // several threads.
  static std::atomic<int> written = 0;
  std::vector<std::string> keys;
  keys.reserve(texts.size());
  for (const std::string& text : texts)
    keys.push_back(dir_.write("docs/" + std::to_string(++written) + ".txt", text));
  return keys;
}

std::vector<std::string> TestCollection::add(const std::vector<std::string>& texts) const {
  std::vector<std::string> keys = write(texts);
  // The keys are returned even if this fails, in the order of the texts.
  EXPECT_EQ(submit(ZUM_SUBMIT_ADD, keys), ZUM_OK);
  return keys;
}

// `at` throws if the collection does not list this field.
int TestCollection::document_count() const { return std::stoi(AboutOf(collection_).at("ZumNumberDocuments")); }

// The handle is cleared as it is handed over, so the object no longer refers to the closed
// collection.
void TestCollection::close() { EXPECT_EQ(ZumCollectionClose(std::exchange(collection_, nullptr)), ZUM_OK); }

}  // namespace zum::test
