/*
 * Reads small policy files into a collection and checks the numbers that a mode ends up with, how
 * modes are redefined, inherited and selected, and that a read without memory fails. The tables of
 * cases share one path: expect wraps the keys in a mode m, reads them into the fixture's one
 * collection, compares the derived values and then takes the warning codes, so that a case is
 * counted by itself. MdeInit must come before a read.
 */
#include <gmock/gmock.h>

#include "collection/policy/modes.h"
#include "collection/policy/policy_file.h"
#include "messages/collection_files.h"
#include "messages/collection_work.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using Values = std::vector<std::int64_t>;

class PolicyTest : public ::testing::Test {
 protected:
  PolicyTest() { EXPECT_EQ(MdeInit(gsv, &collection), kOk); }
  ~PolicyTest() override { MdeFreeAll(gsv, &collection); }

  /// In `text`, ';' ends a line.
  StatusCode read(std::string text) {
    std::replace(text.begin(), text.end(), ';', '\n');
    const std::string path = dir.write("style.plc", "$control: 1\npolicy:\n{\n" + text + "\n}\n");
    return CdbPolicyRead(gsv, &collection, path.c_str());
  }

  // The mode just read stands at the head of the list. Values from earlier cases do not carry
  // over: after a case with minparts 40, the one with goalparts 20 has the minimum 2 again.
  const PolicyMode& mode(const std::string& keys) {
    EXPECT_EQ(read("mode: m;{;" + keys + ";}"), kOk) << state.text();
    return *collection.modes;
  }

  struct Case {
    const char* keys;
    Values expected;
    std::size_t warnings;
  };
  void expect(const std::vector<Case>& cases, FunctionRef<Values(const PolicyMode&)> values) {
    for (const Case& c : cases) {
      EXPECT_EQ(values(mode(c.keys)), c.expected) << c.keys;
      EXPECT_EQ(state.take_codes(), std::vector<MessageCode>(c.warnings, msg::kPolicyValueChanged)) << c.keys;
    }
  }

  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
  CollectionHandle collection;
};

TEST_F(PolicyTest, PartCountsAreMadeToAgree) {
  // Left unset, the counts are 2, 4 and 16. A minimum of 6 above a maximum of 4 falls back to 2; a
  // minimum of 20 lifts the goal to 20 and the maximum to 40. A plain maxparts of 7 beats the 9 in
  // optimize_policy.
  expect({{"minparts: 6;maxparts: 4", {2, 4, 4, 1}, 1},
          {"minparts: 10", {10, 10, 16, 1}, 1},
          {"minparts: 20", {20, 20, 40, 1}, 2},
          {"minparts: 40", {40, 40, 64, 1}, 3},
          {"maxparts: 0;merge_fully: yes", {0, 0, 0, 0}, 2},
          {"goalparts: 20", {2, 20, 20, 1}, 1},
          {"merge_parts: no;merge_fully: yes", {2, 4, 16, 1}, 0},
          {"index_policy:;{;maxparts: 8;};optimize_policy:;{;merge_maxparts: 9;}", {2, 4, 9, 1}, 0},
          {"maxparts: 7;optimize_policy:;{;maxparts: 9;merge_partitions: no;merge_fully: yes;}", {2, 4, 7, 0}, 0},
          {"document_throughput: 1000", {2, 8, 36, 1}, 0}},
         [](const PolicyMode& m) {
           return Values{m.merge_minparts, m.merge_goalparts, m.merge_maxparts, m.merge_parts};
         });
}

TEST_F(PolicyTest, SizesAreClamped) {
  // With partition_max_size the goal follows the limit to 65520; with maxdocs it keeps its 60000.
  // A goal of 300 also brings max_new_docs down from 4000 to 300, without a warning.
  expect({{"partition_max_size: 70000", {65520, 65520, 4000}, 1},
          {"partition_max_size: 500;goaldocs: 300", {500, 300, 300}, 0},
          {"maxdocs: 70000", {65520, 60000, 4000}, 1},
          {"optimize_policy:;{;maxdocs: 5;};enable_locking: no", {65520, 60000, 4000}, 0}},
         [](const PolicyMode& m) {
           return Values{m.merge_maxdocs, m.goaldocs, m.max_new_docs};
         });
}

TEST_F(PolicyTest, TimingsAreDerived) {
  // An interval of 400 lifts the age to 3 * 400 = 1200 and leaves the housekeeping interval at
  // 300. In the cases with a throughput or a latency that interval is half the age, as 90 is of
  // 180.
  expect({{"work_interval: 400", {400, 1200, 300}, 1},
          {"work_policy:;{;work_interval: -1;}", {kNeverDue, 600, 300}, 0},
          {"document_throughput: 1000;document_latency: 60", {3, 180, 90}, 0},
          {"document_throughput: 0;document_latency: 60", {20, 900, 450}, 0},
          {"document_throughput: 10000", {0, 120, 60}, 1},
          {"document_latency: 1", {3, 900, 450}, 1}},
         [](const PolicyMode& m) {
           return Values{m.work_interval, m.housekeeping_age, m.housekeeping_interval};
         });
}

TEST_F(PolicyTest, OnlyDefaultAndOwnModesCanBeRedefined) {
  ASSERT_EQ(read("mode: generic;{;work_interval: 1;};mode: DEFAULT;{;work_interval: 2;};"
                 "mode: fast;{;work_interval: 20;inherit: FASTSEARCH;};mode: lost;{;inherit: nothing;}"),
            kOk);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kPolicyModeBuiltIn, msg::kPolicyParentUnknown));
  EXPECT_EQ(IdxModeFind(gsv, &collection, "GENERIC")->work_interval, 30U);
  EXPECT_EQ(IdxModeFind(gsv, &collection, "default")->work_interval, 2U);
  const PolicyMode* fast = IdxModeFind(gsv, &collection, "FAST");
  // In the file work_interval stands before inherit, and it still keeps its own 20.
  EXPECT_TRUE(fast->work_interval == 20 && fast->merge_fully && !fast->built_in);
  EXPECT_EQ(read("mode: x;{;no_such_key: 1;}"), kFailed);
}

TEST_F(PolicyTest, TheCollectionsKindOverrulesItsModes) {
  // Set before the read, because the state limits the values that a mode gets as well as the mode
  // that is selected.
  collection.state = CollectionState::kOldVersion;
  const PolicyMode& own = mode("inherit: FASTSEARCH");
  EXPECT_TRUE(own.goaldocs == kMaxOldPartitionDocuments && !own.spanning_index && !own.defragment_parts);
  for (const auto& [asked, got] :
       {std::pair{"BULKLOAD", kCompatibilityMode}, {"READONLY", kReadOnlyMode}, {"m", "m"}}) {
    ASSERT_EQ(IdxModeSelect(gsv, &collection, asked), kOk);
    EXPECT_STREQ(collection.mode->name, got);
  }
  ASSERT_EQ(read("read_only: yes"), kOk);
  ASSERT_EQ(IdxModeSelect(gsv, &collection, nullptr), kOk);
  EXPECT_TRUE(collection.mode->read_only && collection.mode->work_interval == kNeverDue);
}

TEST_F(PolicyTest, ShippedPolicyIsReadOrFailsCleanlyWithoutMemory) {
  const std::string path = std::string(InstallationPath()) + "/style/style.plc";
  ASSERT_EQ(CdbPolicyRead(gsv, &collection, path.c_str()), kOk);
  EXPECT_EQ(state.text(), "");
  EXPECT_GT(IdxModeFind(gsv, &collection, kDefaultMode)->instances_floor, 1000000U);
  FailEachAllocation(state, [&](const ScopedFault& fault) {
    // A new collection for each run, so that one broken off halfway leaves nothing for the next;
    // MdeFreeAll has to cope with whatever part was built.
    CollectionHandle other;
    const bool ok = MdeInit(gsv, &other) == kOk && CdbPolicyRead(gsv, &other, path.c_str()) == kOk;
    EXPECT_TRUE(ok || fault.struck());
    MdeFreeAll(gsv, &other);
  });
}

}  // namespace
}  // namespace zum::test
