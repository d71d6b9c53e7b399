/*
 * Tests temporary fields, which hold a bit or a score for each document of the session and are
 * read and written like stored fields through lists of different kinds. ListTest supplies the
 * documents, and the checks cover naming and reference counts, ranges, export as runs of primary
 * ids, and running out of memory. The last test builds security fields on the topic fixture, as
 * these can carry a query.
 */
#include "messages/tfields.h"

#include "engine/doclist/list_fixture.h"
#include "engine/doclist/security.h"
#include "engine/doclist/tfield_runs.h"
#include "support/faults.h"
#include "support/topic_fixture.h"
#include "topic/model/holders.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;

class TFields : public ListTest {
 protected:
  std::string make_field(const char* name, VectorKind width = VectorKind::kBit) {
    // The returned name is a copy, so it stays readable after the field is released.
    TField* field = nullptr;
    return DlfdNew(gsv, name, {.width = width}, &field) == kOk ? field->name() : "failed";
  }
};

TEST_F(TFields, NamesAreUniqueAndNumbersAreReused) {
  for (const char* expected : {"#0001", "#0002", "#0003"})
    EXPECT_EQ(make_field(""), expected);
  // With a second reference, the first release leaves the field alive and the next new one becomes
  // "#0004". The second release frees the number, which is then handed out again.
  ASSERT_EQ(DlfdAddRef(gsv, "#0002"), kOk);
  DlfdRelease(gsv, "#0002");
  EXPECT_EQ(make_field(""), "#0004");
  DlfdRelease(gsv, "#0002");
  EXPECT_EQ(make_field(""), "#0002");

  EXPECT_EQ(make_field("$mine"), "$mine");
  // Names are compared without regard to case, and one given by the caller has to start with "$".
  EXPECT_EQ(make_field("$MINE"), "failed");
  EXPECT_EQ(make_field("mine"), "failed");
  EXPECT_EQ(DlfdRelease(gsv, nullptr), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kTFieldExists, msg::kTFieldBadName, msg::kNoSuchTField));

  // The prefix carries the number in hexadecimal: 42 becomes 002a. A name that has a prefix keeps
  // it even if another number is asked for, 0 strips it, and a name without "$" is left alone.
  EXPECT_EQ(DlfdName(gsv, 42, "$mine"), "$$002a$mine");
  EXPECT_EQ(DlfdName(gsv, 7, "$$002a$mine"), "$$002a$mine");
  EXPECT_EQ(DlfdName(gsv, 0, "$$002a$mine"), "$mine");
  EXPECT_EQ(DlfdName(gsv, 42, "TITLE"), "TITLE");
}

TEST_F(TFields, ValuesAreColumnsOfEveryList) {
  make_field("$score", VectorKind::kScore);
  Dlst* ids = DlstKindSlot(gsv, DlstKindId::kPrimaryKey);
  // Scores are hundredths, and 127 still reads as 1.00. They are written by primary id 11 and read
  // as entry 8, the same document.
  for (const auto& [value, expected] : {std::pair{100, "1.00"}, {5, "0.05"}, {127, "1.00"}}) {
    ASSERT_EQ(DlstFieldSet(gsv, ids, 11, "$score", value), kOk);
    EXPECT_EQ(text(documents, 8, "$score"), expected);
  }

  make_field("$bit");
  // Bits run from the lowest up. Row 2 of "a" is document 3, so 0b101 marks documents 3 and 5;
  // read from document 1 on, these are bits 2 and 4, which is 0b10100.
  std::array<std::uint8_t, 1> bits = {0b101};
  Dlst* keys = DlstKindSlot(gsv, DlstKindId::kPartitionKey);
  ASSERT_EQ(DlstRngWrInt(gsv, keys, MakePartitionKey(a->number, 2), 3, "$bit", {.each = bits}), kOk);
  ASSERT_EQ(DlstRngRdInt(gsv, documents, 1, 8, "$bit", bits), kOk);
  EXPECT_EQ(bits[0], 0b10100);
  // Nine documents from 1 on would pass the last one, and the range is refused as a whole.
  EXPECT_EQ(DlstRngRdInt(gsv, documents, 1, 9, "$bit", bits), kFailed);
}

TEST_F(TFields, RunsAreExportedByPrimaryId) {
  make_field("$score", VectorKind::kScore);
  ASSERT_EQ(DlstRngWrInt(gsv, documents, 1, 3, "$score", {.all = 100}), kOk);
  ASSERT_EQ(DlstRngWrInt(gsv, documents, 8, 1, "$score", {.all = 37}), kOk);
  ASSERT_EQ(DfldExport(gsv, "$score", (dir / "runs").c_str()), kOk);
  // Document 8 has primary id 11 and its score is written out, while a full score of 100 goes
  // without a number.
  EXPECT_EQ(dir.read("runs"), "100-102\n11-11 37\n");

  // One run of documents, whose ids jump inside a partition and between two.
  ASSERT_EQ(DlstRngWrInt(gsv, documents, 1, 8, "$score", {.all = 100}), kOk);
  ASSERT_EQ(DfldExport(gsv, "$score", (dir / "all").c_str()), kOk);
  EXPECT_EQ(dir.read("all"), "100-102\n200-202\n10-11\n");
}

TEST_F(TFields, RunningOutOfMemoryLeavesNothing) {
  // Made and released once first, so that whatever lasting memory the first field needs is in
  // place before faults are counted.
  DlfdRelease(gsv, make_field("").c_str());
  for (const char* name : {"", "$named"}) {
    FailEachAllocation(state, [&](const ScopedFault& fault) {
      const std::string made = make_field(name);
      EXPECT_EQ(made == "failed", fault.struck());
      // Released so that no field outlives its round and "$named" can be made again.
      if (made != "failed") DlfdRelease(gsv, made.c_str());
    });
  }
}

using SecurityFields = TopicTest;

TEST_F(SecurityFields, SessionsOfLevelZeroShareOneField) {
  const TopicId query = word("public");
  // The test keeps its own hold on the query, so the tree outlives the calls below and the node
  // count stays comparable.
  ASSERT_EQ(TopHold(gsv, query), kOk);
  const std::size_t nodes = nodes_in_use();
  const auto set_up = [&](const char* name, std::uint32_t level, TopicId tree) {
    TField* field = nullptr;
    EXPECT_EQ(DfldSecSetup(gsv, name, level, tree, &field), kOk) << state.text();
    return field;
  };
  const TField* shared = set_up("", 0, kNoTopic);
  EXPECT_EQ(set_up("", 0, kNoTopic), shared);
  EXPECT_NE(set_up("", 1, kNoTopic), shared);
  // With neither a level nor a query there is nothing to restrict: the call succeeds and gives no
  // field.
  EXPECT_EQ(set_up("", kNoSecurityLevel, kNoTopic), nullptr);

  const TField* both = set_up(nullptr, 0, query);
  EXPECT_STREQ(both->name(), "$SECURITY");
  // Level and query together become an And; building it must leave no further topic nodes in use.
  EXPECT_EQ(both->program->op.code, Operator::kAnd);
  EXPECT_EQ(nodes_in_use(), nodes);
  // Called by hand because this fixture is TopicTest, not ListTest, whose destructor does it.
  DlfdTerm(gsv);
}

}  // namespace
}  // namespace zum::test
