/*
 * Stores results of topics in an index table and looks them up again, first in a table of its own
 * and then through the partitions that open such tables. A row is found by the iid of its node and
 * used only if its stamp and form fit; otherwise the lookup asks for the topic to be evaluated.
 * The later tests change stamps while a partition is closed, and reopening it shows which index is
 * kept, emptied or turned down.
 */
#include "engine/partition/topic_index.h"

#include "messages/partitions.h"
#include "support/bare_partitions.h"
#include "topic/model/topic_state.h"
#include "topic/programs/program.h"
#include "topic/sets/knowledge_base.h"
#include "topic/sets/stored_set.h"

namespace zum::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

class TopicIndex : public BarePartitionTest {
 protected:
  TopicIndex() {
    EXPECT_EQ(table.create((dir / "a.uid").c_str(), "uid"), kOk) << state.text();
    EXPECT_EQ(XidReaderOpen(gsv, &reader, table.get()), kOk);
  }
  ~TopicIndex() override {
    // The sets go before the topic state, and both before the base class takes the fixture down.
    TopCloseSets(gsv);
    TopStateFree(gsv);
  }

  // Makes a system set and a user set on disk, closes both, and opens them as the current sets,
  // which the tests of partitions need before they open one.
  void open_sets() {
    std::filesystem::create_directories(dir / "kb/usrtop");
    std::filesystem::create_directories(dir / "kb/usrind");
    std::filesystem::create_directories(dir / "kb/sysind");
    TopicSet* set = nullptr;
    ASSERT_EQ(TdbOpen(gsv, &set, (dir / "kb/00000001.std").c_str(),
                      TopicSetFlag::kSystem | TopicSetFlag::kCreate | TopicSetFlag::kWritable, true),
              kOk);
    TopicSet* user = nullptr;
    ASSERT_EQ(TopOpenUser(gsv, &user, (dir / "kb").c_str(), set, TopicSetFlag::kCreate | TopicSetFlag::kTracked), kOk);
    // The user set was opened on top of the system set, so it is closed first.
    ASSERT_EQ(TdbClose(gsv, user), kOk);
    ASSERT_EQ(TdbClose(gsv, set), kOk);
    ASSERT_EQ(TopOpenSets(gsv, (dir / "kb").c_str(), (dir / "kb").c_str()), kOk) << state.text();
  }

  StatusCode reopen(Partition* partition) {
    EXPECT_EQ(PrtClose(gsv, partition), kOk);
    return PrtOpen(gsv, partition, PrtNeed::kEverything);
  }

  ScopedQdb table{gsv};
  TopicIndexReader reader;
};

TEST_F(TopicIndex, ResultsComeBackWhereverTheyBegin) {
  struct Case {
    XidForm form;
    std::vector<std::size_t> hits;
    std::int32_t flag;
    std::int32_t stored;
  };
  // The flag holds where the stored bytes begin, with 0x8000 added for scores: hits 3 and 5 give
  // flag 3 and the three bytes 3 to 5. 0xFFFF stands for an empty result, so a start is held at
  // 0x7FFE, where scores give 0xFFFE. A first hit at 0x7FFF therefore stores 2 bytes, and hits up
  // to 65534 store 65534 - 32766 + 1 = 32769.
  const Case cases[] = {
      {XidForm::kBits, {}, 0xFFFF, 0},
      {XidForm::kBits, {3, 5}, 3, 3},
      {XidForm::kScores, {0, 65000}, 0x8000, 65001},
      {XidForm::kScores, {0x7FFE}, 0xFFFE, 1},
      {XidForm::kScores, {0x7FFF}, 0xFFFE, 2},
      {XidForm::kScores, {0x8000, 65534}, 0xFFFE, 32769},
  };
  EvalProgram node = {.stamp = 7};
  for (const Case& test : cases) {
    // Steps by two, so each case has its own row and unwritten rows lie between them.
    node.iid += 2;
    Bytes result(65535);
    for (const std::size_t hit : test.hits)
      result[hit] = 42;
    ASSERT_EQ(XidStore(gsv, node, &reader, {test.form, result}), kOk) << state.text();

    std::int32_t flag = 0;
    EXPECT_EQ(QDBF_get_int(gsv, table.get(), reader.flag, node.iid, &flag), kOk);
    EXPECT_EQ(flag, test.flag);
    EXPECT_EQ(QDBF_size(gsv, table.get(), reader.result, node.iid), test.stored);
    Bytes read(result.size());
    EXPECT_EQ(XidLookup(gsv, node, reader, XidUse::kSearch, {test.form, read}), kOk);
    EXPECT_TRUE(read == result) << node.iid;
  }
}

TEST_F(TopicIndex, OnlyAWrittenRowOfTheSameStampAndFormIsUsed) {
  Bytes result = {1};
  ASSERT_EQ(XidStore(gsv, {.iid = 2, .stamp = 7}, &reader, {XidForm::kBits, result}), kOk);
  const auto look_up = [&](std::int16_t iid, std::int16_t stamp, XidForm form) {
    return XidLookup(gsv, {.iid = iid, .stamp = stamp}, reader, XidUse::kSearch, {form, result});
  };
  EXPECT_EQ(look_up(2, 7, XidForm::kBits), kOk);
  EXPECT_EQ(look_up(2, 8, XidForm::kBits), kXidEvaluate);
  EXPECT_EQ(look_up(2, 7, XidForm::kScores), kXidEvaluate);
  // Row 1 lies before the written row but was never written itself, so stamp 0 must not match it;
  // row 3 lies beyond the last row.
  EXPECT_EQ(look_up(1, 0, XidForm::kBits), kXidEvaluate);
  EXPECT_EQ(look_up(3, 7, XidForm::kBits), kXidEvaluate);
}

TEST_F(TopicIndex, AUsersIndexIsKeptUntilThePartitionIsIndexedAnew) {
  open_sets();
  const std::string path = make("a", 8);
  Partition* partition = add(path, {.need = PrtNeed::kEverything});
  ASSERT_NE(partition->uid, nullptr) << state.text();
  Bytes result = {1};
  ASSERT_EQ(XidReaderOpen(gsv, &reader, partition->uid), kOk);
  ASSERT_EQ(XidRowWrite(gsv, &reader, 1, -1, {XidForm::kBits, result}), kOk);
  ASSERT_EQ(reopen(partition), kOk);
  // Writing row 1 makes the table two rows long, and that count shows whether the index outlived
  // the reopening.
  EXPECT_EQ(QDBN_count(gsv, partition->uid, "TINV"), 2);

  PrtClose(gsv, partition);
  // A new stamp in the word index means other words, so the user's rows are dropped and the count
  // falls to 0.
  change(path + ".did", [&](QdbHandle* did) { return FwDidStampSet(gsv, did, 2); });
  ASSERT_EQ(reopen(partition), kOk);
  EXPECT_EQ(QDBN_count(gsv, partition->uid, "TINV"), 0);
  EXPECT_EQ(add(make("_temporary", 1), {.need = PrtNeed::kEverything})->uid, nullptr);
}

TEST_F(TopicIndex, TheSystemsIndexSurvivesARevisionButNoOtherChange) {
  open_sets();
  Partition* partition = add(make("a", 8), {.need = PrtNeed::kEverything});
  EXPECT_EQ(partition->sid, nullptr);
  // Each case makes the index anew with fitting stamps and then spoils a single one, so the
  // outcome hangs on that stamp.
  for (const auto& [stamp, kept] : {std::pair{"TOPSTAMP_MIN", true}, {"TOPSTAMP_MAJ", false}, {"_DIDSTAMP", false}}) {
    PrtClose(gsv, partition);
    ASSERT_EQ(table.create((dir / "kb/sysind/a.sid").c_str(), "../../style/style.sid"), kOk);
    ASSERT_EQ(PrtTopicIndexStamp(gsv, table.get(), TopicSetRole::kSystem, 8, "a", 1), kOk);
    ASSERT_EQ(QDBN_set_int(gsv, table.get(), stamp, 0, 99), kOk);
    ASSERT_EQ(table.close(), kOk);
    // An index that cannot be used is reported through the code, but the partition still opens and
    // merely goes without it.
    EXPECT_EQ(reopen(partition), kept ? kOk : msg::kSystemTopicIndexUnusable) << stamp;
    EXPECT_EQ(partition->sid != nullptr, kept) << stamp;
    EXPECT_EQ(partition->open_state, PrtOpenState::kOpen);
  }
}

}  // namespace
}  // namespace zum::test
