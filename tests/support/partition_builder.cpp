/*
 * Lays out a small collection on disk and builds real partitions in it from texts. The constructor
 * copies the installed styles and edits the copy, which the partitions then use. A build has two
 * halves: `list_documents` writes the files and the document table with ids of 0, and `index`
 * builds the word index and then has `GiveIds` store the real ids. The halves share `first_ids_`,
 * so `index` takes only a path that `list_documents` of the same builder returned.
 */
#include "support/partition_builder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "core/base/scope_guard.h"
#include "core/dates/clock.h"
#include "engine/doclist/kinds.h"
#include "engine/partition/document_table.h"
#include "storage/database/database.h"
#include "storage/database/field_index.h"
#include "text/bulk/record_writer.h"
#include "text/documents/document_table.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

void WriteFile(const std::string& path, const std::string& bytes) {
  EXPECT_TRUE(std::ofstream(path, std::ios::binary) << bytes) << path;
}

void InsertFields(const std::string& descriptor, const std::string& fields) {
  std::ostringstream shipped;
  shipped << std::ifstream(descriptor).rdbuf();
  std::string text = shipped.str();
  // If the marker line is not there, `find` gives `npos` and `insert` throws before the descriptor
  // is opened for writing, so the file stays as it was.
  WriteFile(descriptor, text.insert(text.find("    # A collection's own fields"), fields + "\n"));
}

StatusCode ListDocument(GlobalState* gsv, QdbHandle* ddd, RecNo row, const std::string& file,
                        const TestDocument& document) {
  ZUM_TRY(QDBN_write_string(gsv, ddd, kKeyField, row, file.c_str()));
  // A placeholder until `GiveIds` runs, after the index has been built.
  ZUM_TRY(QDBN_set_int(gsv, ddd, kDocIdField, row, 0));
  const FileColumns columns = MetaFieldColumns(gsv, ddd, FieldNameForm::kField, kTextField).value();
  ZUM_TRY(MetaStoreFileRef(gsv, ddd, row, file.c_str(), columns));
  for (const auto& [name, value] : document.fields)
    ZUM_TRY(QDBN_set_text(gsv, ddd, name.c_str(), row, value.c_str()));
  return kOk;
}

// Ids follow the rows: with `first` 4 and three documents they are 4, 5 and 6, recorded as the
// single run {4, 3}. An empty partition gets no run.
StatusCode GiveIds(GlobalState* gsv, const std::string& path, std::uint32_t first) {
  ScopedQdb ddd(gsv);
  std::uint16_t count = 0;
  ZUM_TRY(ddd.open(path.c_str(), QdbOpenFlag::kUpdate));
  ZUM_TRY(DlstDocCount(gsv, ddd.get(), &count));
  for (RecNo row = 0; row < count; ++row)
    ZUM_TRY(QDBN_set_int(gsv, ddd.get(), kDocIdField, row, static_cast<std::int32_t>(first) + row));
  if (count > 0) ZUM_TRY(DocIdRunsWrite(gsv, ddd.get(), kDocIdRunsField, 0, DocIdRuns{{first, count}}));
  ZUM_TRY(QINDEX_rebuild_stale(gsv, ddd.get()));
  // Closing by hand lets a failure of the close reach the caller, which a destructor could not
  // report.
  return ddd.close();
}

}  // namespace

PartitionBuilder::PartitionBuilder(TestState& state, std::string root, const TestStyle& style)
    : state_(state), root_(std::move(root)), files_(style.files) {
  const std::string home = InstallationPath();
  for (const char* directory : {"/style", "/parts", "/docs"})
    fs::create_directories(root_ + directory);
  fs::copy(home + "/style", root_ + "/style", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  // Must follow the copy above, which would otherwise put the default style.did back over this
  // one.
  if (style.format == PositionFormat::kWordCount) {
    fs::copy(home + "/wordcount/style/style.did", root_ + "/style", fs::copy_options::overwrite_existing);
  }
  InsertFields(root_ + "/style/style.ddd", style.fields);
  if (style.html) {
    WriteFile(root_ + "/style/style.dft", "$control: 1\ndft:\n{\n  field: DOC\n    /filter = \"zone -html\"\n}\n");
  }
}

std::string PartitionBuilder::new_path() {
  // Pads to a fixed width, so 12 gives "00000012". The number must not exceed eight digits, or the
  // unsigned subtraction wraps.
  constexpr std::size_t kDigits = 8;
  const std::string number = std::to_string(++partitions_);
  return root_ + "/parts/" + std::string(kDigits - number.size(), '0') + number;
}

std::string PartitionBuilder::list_documents(const std::vector<TestDocument>& documents) {
  GlobalState* gsv = state_.gsv();
  std::string path = new_path();
  // Noted before the loop below moves `next_id_` on. The file names use the same counter, so the
  // document with id 4 is docs/4.txt.
  first_ids_[path] = next_id_;
  // A lambda, so that `ZUM_TRY` has a status to return while the method itself returns the path.
  const auto write_table = [&] {
    ScopedQdb ddd(gsv);
    ZUM_TRY(
        ddd.create((path + ".ddd").c_str(), (std::string(kStyleBase) + ".ddd").c_str(), QdbOpenFlag::kDeferIndexes));
    ZUM_TRY(DddPartDescWrite(gsv, ddd.get()));
    ZUM_TRY(DddStampSet(gsv, ddd.get(), DT_now(gsv)));
    for (RecNo row = 0; row < std::ssize(documents); ++row) {
      const std::string file = root_ + "/docs/" + std::to_string(next_id_++) + ".txt";
      if (files_) WriteFile(file, documents[row].text);
      ZUM_TRY(ListDocument(gsv, ddd.get(), row, file, documents[row]));
    }
    return ddd.close();
  };
  EXPECT_EQ(write_table(), kOk) << state_.text();
  return path;
}

StatusCode PartitionBuilder::index(const std::string& path, FwiJob job) {
  // A test that has not started the engine's services gets document lists for as long as the build needs them.
  static constexpr DlstDriver kNoResults = {.kind = DlstKindId::kResultKey};
  GlobalState* gsv = state_.gsv();
  const bool borrows_lists = gsv->list_kinds == nullptr;
  // Set up before the kinds are registered, so that a registration that fails halfway is cleaned
  // up too. Lists that the test had already started are left alone.
  const ScopeGuard clean_up([&] {
    FwiFree(gsv, &job);
    if (borrows_lists) DlstCleanup(gsv);
  });
  if (borrows_lists) ZUM_TRY(DlstRegisterKinds(gsv, kNoResults));

  const std::string ddd = path + ".ddd";
  const std::string did = path + ".did";
  // Replaces whatever paths the caller put in `job`, which is a copy.
  job.ddd_path = ddd.c_str();
  job.did_path = did.c_str();
  ZUM_TRY(FwiBuild(gsv, &job));
  return GiveIds(gsv, ddd, first_ids_.at(path));
}

std::string PartitionBuilder::build(const std::vector<TestDocument>& documents, FwiJob job) {
  std::string path = list_documents(documents);
  EXPECT_EQ(index(path, job), kOk) << state_.text();
  return path;
}

}  // namespace zum::test
