#pragma once

#include <filesystem>
#include <string>

#include <gmock/gmock.h>

#include "core/base/function_ref.h"
#include "engine/partition/index_header.h"
#include "engine/partition/partition_set.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {

/// An instance with an empty partition set, and partitions of the default style whose documents have no words.
class BarePartitionTest : public ::testing::Test {
 protected:
  static constexpr std::uint32_t kStamp = 0x89ABCDEF;

  BarePartitionTest() {
    std::filesystem::copy(std::string(InstallationPath()) + "/style", dir / "style");
    std::filesystem::create_directory(dir / "parts");
    EXPECT_EQ(PrtSetLoad(gsv, {.open_mode = PrtOpenMode::kSystemTopics | PrtOpenMode::kUserTopics}), kOk);
  }
  ~BarePartitionTest() override { PrtSetFree(gsv); }

  /// Puts lines into a file of the style, before the line that begins with `place`.
  void extend_style(const std::string& file, const std::string& place, const std::string& lines) {
    std::string text = dir.read("style/" + file);
    dir.write("style/" + file, text.insert(text.find(place), lines + "\n"));
  }

  /// Returns the path. The documents get the primary ids of `runs`, which the table lists if `listed`.
  std::string make(const std::string& name, int count, const DocIdRuns& runs = {}, bool listed = true) {
    std::string path = dir / ("parts/" + name);
    ScopedQdb ddd(gsv);
    ScopedQdb did(gsv);
    EXPECT_EQ(ddd.create((path + ".ddd").c_str(), "../style/style.ddd"), kOk) << state.text();
    EXPECT_EQ(did.create((path + ".did").c_str(), "../style/style.did"), kOk) << state.text();
    for (RecNo row = 0; row < count; ++row) {
      EXPECT_EQ(QDBN_write_string(gsv, ddd.get(), kKeyField, row, (name + std::to_string(row)).c_str()), kOk);
      EXPECT_EQ(QDBN_set_int(gsv, ddd.get(), kDocIdField, row, 0), kOk);
    }
    RecNo row = 0;
    for (const DocIdRun& run : runs) {
      for (std::uint32_t id = run.first; id < run.first + run.count; ++id) {
        EXPECT_EQ(QDBN_set_int(gsv, ddd.get(), kDocIdField, row++, static_cast<std::int32_t>(id)), kOk);
      }
    }
    EXPECT_EQ(DocIdRunsWrite(gsv, ddd.get(), kDocIdRunsField, 0, listed ? runs : DocIdRuns()), kOk);
    EXPECT_EQ(DddStampSet(gsv, ddd.get(), kStamp), kOk);
    EXPECT_EQ(FwDddStampSet(gsv, did.get(), kStamp), kOk);
    EXPECT_EQ(FwDidStampSet(gsv, did.get(), 1), kOk);
    return path;
  }

  Partition* add(const std::string& path, PartitionOpenArgs args = {}) {
    args.path = path.c_str();
    Partition* partition = nullptr;
    EXPECT_EQ(PrtNew(gsv, &partition, args), kOk) << state.text();
    return partition;
  }

  /// The names of the set's partitions, in sequence.
  std::string listed() {
    std::string names;
    std::uint32_t cursor = 0;
    while (const Partition* partition = PrtListNext(gsv, &cursor))
      names.append(partition->name).append(" ");
    return names;
  }

  /// Opens a table for a change.
  void change(const std::string& file, FunctionRef<StatusCode(QdbHandle*)> edit) {
    ScopedQdb table(gsv);
    ASSERT_EQ(table.open(file.c_str(), QdbOpenFlag::kUpdate), kOk) << state.text();
    EXPECT_EQ(edit(table.get()), kOk) << state.text();
  }

  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
};

}  // namespace zum::test
