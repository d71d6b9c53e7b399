/*
 * Joins the topic indexes of small partitions in a merge and compares the outcome, row by row,
 * with an index built over the same documents in one partition. The fixture writes a topic set,
 * closes it and opens it again as the current set before any partition is built, because indexing
 * and merging both work from that set. Indexes are then read straight from their files, so a
 * comparison does not depend on how the index came about. The tests cover a join, a rebuild, a
 * refusal and a squeeze whose index is moved afterwards.
 */
#include "engine/merging/topic_index_merge.h"

#include <filesystem>

#include <gmock/gmock.h>

#include "core/base/bytes.h"
#include "engine/merging/partition_merge.h"
#include "engine/merging/topic_index_build.h"
#include "engine/partition/partition_set.h"
#include "engine/partition/topic_index.h"
#include "messages/merging.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "support/partition_builder.h"
#include "support/topic_set_fixture.h"

namespace zum::test {
namespace {

class TopicIndexMerge : public TopicSetTest {
 protected:
  TopicIndexMerge() {
    std::filesystem::create_directories(dir / "kb/sysind");
    filled(
        open("kb/00000001.std", kNewSystem),
        "Pets <Any>\n* \"dog\"\n* \"cat\"\nScored <Accrue>\n* 0.50 \"dog\"\n* 0.80 \"cod\"\nNone <Any>\n* \"eel\"\n");
    // The set is written through one handle and read through another, so it has to be closed
    // before TopOpenSets opens the directory.
    close_all();
    EXPECT_EQ(TopOpenSets(gsv, kb.c_str(), nullptr), kOk) << state.text();
    EXPECT_EQ(PrtSetLoad(gsv, {}), kOk);
  }
  ~TopicIndexMerge() override { PrtSetFree(gsv); }

  // Static, so that it serves both as the rebuild callback of a merge and as the way indexed()
  // makes its first index.
  static StatusCode Rebuild(GlobalState* gsv, CollectionHandle* collection, const char* path) {
    return SidRebuild(gsv, collection, path, PartitionBuilder::kStyleBase, {});
  }

  std::string indexed(const std::vector<TestDocument>& documents) {
    std::string path = builder.build(documents);
    EXPECT_EQ(Rebuild(gsv, nullptr, path.c_str()), kOk) << state.text();
    return path;
  }

  // Target, style, topic set and sources are overwritten here, so a caller passes in args just
  // what differs, such as rebuild or deleted.
  StatusCode merge(const std::string& target, std::vector<const char*> sources, PmrgArgs args = {}) {
    args.target_path = target.c_str();
    args.style_base = PartitionBuilder::kStyleBase;
    args.topic_set = kb.c_str();
    args.sources = sources;
    return PmrgRun(gsv, args);
  }

  std::string file_of(const std::string& partition) {
    PathBuffer file;
    EXPECT_EQ(SidPath(gsv, nullptr, nullptr, partition, &file), kOk);
    return std::string(file);
  }

  /// For each topic that has a row, the documents that it finds, with their scores.
  std::map<RecNo, std::string> results(const std::string& partition) {
    ScopedQdb table(gsv);
    TopicIndexReader reader;
    std::uint32_t count = 0;
    std::map<RecNo, std::string> rows;
    EXPECT_EQ(table.open(file_of(partition).c_str()), kOk) << state.text();
    if (!table || XidReaderOpen(gsv, &reader, table.get()) != kOk) return rows;
    EXPECT_EQ(QDBN_get_int(gsv, table.get(), kTopicIndexCountField, 0, &count), kOk);
    for (RecNo row = 0; row < reader.record_count; ++row) {
      XidRow info;
      // One byte for a document is what scores need; a row of bits fills less, 2 bytes for 14
      // documents.
      std::vector<std::uint8_t> bytes(count);
      if (XidRowInfo(gsv, reader, row, &info) != kOk || !info.written) continue;
      EXPECT_EQ(XidRowRead(gsv, reader, row, info, bytes), kOk);
      // The entry is made before a hit is known, so a written row without hits compares as
      // different from a row that was never written.
      std::string& text = rows[row];
      for (std::size_t i = 0; i < count; ++i) {
        const int value = info.form == XidForm::kScores ? bytes[i] : static_cast<int>(BitTest(bytes.data(), i));
        if (value != 0) text += std::to_string(i) + "=" + std::to_string(value) + " ";
      }
    }
    return rows;
  }

  const std::string kb = dir / "kb";
  PartitionBuilder builder{state, dir / "c"};
  // Ten documents, so that the rows of the second partition begin inside a byte, at bit 10, when
  // bits are joined.
  const std::vector<TestDocument> first = {"dog", "x", "x", "x", "x", "x", "x", "x", "x", "cat"};
  const std::vector<TestDocument> second = {"x", "x", "dog cod", "cod"};
};

TEST_F(TopicIndexMerge, JoinsTheRowsOrElseRebuildsThem) {
  std::vector<TestDocument> all = first;
  all.insert(all.end(), second.begin(), second.end());
  const auto expected = results(indexed(all));
  // The row of Pets: dog is document 0, cat is 9, and "dog cod" is the third of the second
  // partition, 10 + 2 = 12.
  EXPECT_THAT(expected, testing::Contains(testing::Pair(testing::_, "0=1 9=1 12=1 ")));
  const std::string a = indexed(first);
  const std::string b = indexed(second);

  const std::string joined = builder.new_path();
  ASSERT_EQ(merge(joined, {a.c_str(), b.c_str()}), kOk) << state.text();
  EXPECT_EQ(results(joined), expected);

  // One source has no index to join, so the callback makes the whole index anew, with the same
  // rows as a join.
  const std::string without_index = builder.build(second);
  const std::string rebuilt = builder.new_path();
  ASSERT_EQ(merge(rebuilt, {a.c_str(), without_index.c_str()}, {.rebuild = Rebuild}), kOk) << state.text();
  EXPECT_EQ(results(rebuilt), expected);

  ScopedQdb table(gsv);
  ASSERT_EQ(table.open(file_of(b).c_str(), QdbOpenFlag::kUpdate), kOk);
  // One stamp now differs between the sources, and without a rebuild callback the merge has to
  // fail.
  ASSERT_EQ(QDBN_set_int(gsv, table.get(), "TOPSTAMP_MIN", 0, 12345), kOk);
  ASSERT_EQ(table.close(), kOk);
  EXPECT_EQ(merge(builder.new_path(), {a.c_str(), b.c_str()}), kFailed);
  EXPECT_TRUE(state.reported(msg::kTopicMergeStampsDiffer));
}

TEST_F(TopicIndexMerge, ASqueezeUnderATemporaryNameGetsAnIndexThatFollowsIt) {
  const std::string source = indexed(second);
  const std::string temporary = dir.write("c/parts/t00000ab.ddd", "");
  // Bits 0 and 1 drop the two "x" documents, so "dog cod" and "cod" become documents 0 and 1.
  const std::vector<std::uint8_t> deleted = {0b0011};
  ASSERT_EQ(merge(temporary, {source.c_str()}, {.squeeze = true, .deleted = deleted, .rebuild = Rebuild}), kOk)
      << state.text();
  const std::string installed = builder.new_path();
  ASSERT_EQ(SidMove(gsv, nullptr, kb.c_str(), temporary, installed), kOk) << state.text();
  EXPECT_FALSE(std::filesystem::exists(file_of(temporary)));
  EXPECT_EQ(results(installed), results(indexed({"dog cod", "cod"})));
}

}  // namespace
}  // namespace zum::test
