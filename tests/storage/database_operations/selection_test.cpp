#include <map>
#include <random>

#include "fixture.h"
#include "messages/database.h"
#include "messages/database_fields.h"
#include "storage/database/field_state.h"
#include "storage/database/handle.h"
#include "storage/database/value_text.h"
#include "support/faults.h"

namespace zum::test {
namespace {

using testing::ElementsAre;
using enum Operator;
using Selection = DatabaseOperations;
using Texts = std::vector<std::string>;

const Texts kWords = {"", "a", "A", "ab", "Ab", "AB", "Abc", "abcd", "ABCD", "abcde", "b", "Zed"};
const Texts kSignedNumbers = {"-300", "-1", "0", "1", "7", "255", "32767"};
const Texts kUnsignedNumbers = {"0", "1", "7", "0x7FFFFFFF", "0x80000000", "0xFFFFFFFF"};
const Texts kFloats = {"-2.5", "0", "0.25", "3", "1e12"};
const Texts kDates = {"7/11/95 23:59", "7/12/95", "7/12/95 10:30", "7/12/95 23:59", "7/13/95", "1/1/99"};

struct Column {
  const char* name;
  const char* declaration;  ///< Of the field f.
  const Texts* values;
  std::size_t width = std::string::npos;
};

const Column kColumns[] = {
    {"FixedText", "fixwidth: f 4 TEXT", &kWords, 4},
    {"FixedExactText", "fixwidth: f 4 TEXT;/case-sensitive = yes", &kWords, 4},
    {"VariableText", "varwidth: f dat", &kWords},
    {"VariableExactText", "varwidth: f dat;/case-sensitive = yes", &kWords},
    {"IndirectText", "indirect: f shared", &kWords},
    {"Signed", "fixwidth: f 2 SIGNED-INTEGER", &kSignedNumbers},
    {"Unsigned", "fixwidth: f 4 UNSIGNED-INTEGER", &kUnsignedNumbers},
    {"Float", "fixwidth: f 8 FLOAT", &kFloats},
    {"Date", "fixwidth: f 4 DATE", &kDates},
    {"Xdate", "fixwidth: f 4 XDATE", &kDates},
};

class SelectionModel : public DatabaseOperations, public testing::WithParamInterface<Column> {
 protected:
  void write_randomly(int writes) {
    for (int i = 0; i < writes; ++i) {
      const bool appends = model.empty() || random() % 3 != 0;
      const auto record = static_cast<RecNo>(appends ? model.size() : random() % model.size());
      const std::string& value = (*GetParam().values)[random() % GetParam().values->size()];
      set("f", record, value);
      set("_SECURITY", record, random() % 3 == 0 ? "-1" : "0");
      (appends ? model.emplace_back() : model[record]) = value.substr(0, GetParam().width);
    }
  }

  void expect_brute_force(TopicOp op, const std::string& operand) {
    const QdbValueType type = QDBF_type(gsv, db.get(), id("f")).value_type;
    const auto parse = [&](const std::string& text) {
      QdbValue value;
      EXPECT_EQ(QdbParseValue(gsv, type, text.c_str(), &value), kOk) << text;
      return value;
    };
    std::map<std::string, char> verdicts;
    std::string expected;
    for (const std::string& value : model) {
      char& verdict = verdicts[value];
      if (verdict == 0) verdict = QDBF_compare(gsv, type, op, parse(value), parse(operand)) ? '1' : '0';
      expected += verdict;
    }
    const auto first = static_cast<RecNo>(random() % 2 * (random() % model.size()));
    ASSERT_EQ(select("f", op, operand, first), expected.substr(first)) << op.bits() << " " << operand << state.text();
    bool all = false;
    if (QDBF_may_match(gsv, db.get(), id("f"), op, operand.c_str(), &all) != kQdbUndecided) {
      ASSERT_EQ(std::string(model.size(), all ? '1' : '0'), expected) << op.bits() << " " << operand;
    }
  }

  void expect_brute_force() {
    const Modifiers modifiers[] = {{}, Modifier::kNot, Modifier::kCase, Modifier::kNot | Modifier::kCase};
    for (const Operator code : {kEqual, kGreater, kLess, kGreaterOrEqual, kLessOrEqual, kStarts}) {
      for (const Modifiers with : modifiers) {
        for (const std::string& operand : *GetParam().values) {
          if (!HasFatalFailure()) expect_brute_force({code, with}, operand);
        }
      }
    }
  }

  std::mt19937 random{7};
  Texts model;
};

TEST_P(SelectionModel, EqualsBruteForceWithFreshStaleAndRebuiltIndexes) {
  create(Table("doc", "fixwidth: _SECURITY 4 SIGNED-INTEGER") +
         Table("val", "varwidth: shared sha;/case-sensitive = yes;/indexed = yes") +
         Table("idx", GetParam().declaration + std::string(";/indexed = yes;/minmax = yes")));
  for (const int writes : {1, 2, 40}) {
    write_randomly(writes);
    expect_brute_force();
  }
  QDB_set_flag(gsv, db.get(), QdbOpenFlag::kDeferIndexes, true);
  write_randomly(180);
  expect_brute_force();

  QDB_set_flag(gsv, db.get(), QdbOpenFlag::kDeferIndexes, false);
  ASSERT_EQ(QINDEX_rebuild_stale(gsv, db.get()), kOk);
  write_randomly(20);
  expect_brute_force();
  EXPECT_EQ(state.text(), "");
}

INSTANTIATE_TEST_SUITE_P(, SelectionModel, testing::ValuesIn(kColumns),
                         [](const auto& column) { return column.param.name; });

TEST_F(Selection, AnswersFromIndexAndBoundsWithoutTheValues) {
  create(Table("t", "fixwidth: n 4 SIGNED-INTEGER;/indexed = yes;/minmax = yes"), QdbOpenFlag::kDeferIndexes);
  fill("n", {"30", "10", "20", "15", "50"});
  bool all = false;
  EXPECT_EQ(QDBF_may_match(gsv, db.get(), id("n"), kLess, "60", &all), kQdbUndecided);

  ASSERT_EQ(QINDEX_rebuild_stale(gsv, db.get()), kOk);
  EXPECT_THAT(column("n_IX"), ElementsAre("1", "3", "2", "0", "4"));
  QDB_set_flag(gsv, db.get(), QdbOpenFlag::kDeferIndexes, false);
  set("n", 4, "25");
  EXPECT_THAT(column("n_IX"), ElementsAre("1", "3", "2", "4", "0"));
  EXPECT_EQ(get("n_MI") + " " + get("n_MX"), "10 50");

  EXPECT_EQ(QDBF_may_match(gsv, db.get(), id("n"), kLess, "60", &all), kOk);
  EXPECT_TRUE(all);
  EXPECT_EQ(QDBF_may_match(gsv, db.get(), id("n"), kLess, "10", &all), kOk);
  EXPECT_FALSE(all);
  std::uint8_t bits = 0;
  EXPECT_EQ(QINDEX_select(gsv, db.get(), *QDB_field_entry(gsv, db.get(), id("n")), 0, 5, kEqual, 20, &bits, nullptr),
            kOk);
  EXPECT_EQ(bits, 0b00100);
}

TEST_F(Selection, BoundsThatIgnoreCaseDoNotDecideAnExactComparison) {
  create(Table("t", "varwidth: s dat;/minmax = yes"));
  fill("s", {"abc", "ABC"});
  EXPECT_EQ(select("s", {kEqual, Modifier::kCase}, "ABC"), "01");
}

TEST_F(Selection, BoundsTakeInRecordsThatAnotherFieldAppends) {
  create(Table("t", "fixwidth: n 4 SIGNED-INTEGER;/minmax = yes;fixwidth: other 1 TEXT"));
  fill("n", {"5", "9"});
  EXPECT_EQ(get("n_MI"), "5");
  set("other", 2, "x");
  EXPECT_EQ(select("n", kGreater, "3"), "110");
}

TEST_F(Selection, ATableOfFixedSizeIsScannedUntilItsIndexIsBuilt) {
  create(Table("t", "num-records: 4;fixwidth: n 4 SIGNED-INTEGER;/indexed = yes"));
  set("n", 2, "7");
  EXPECT_EQ(select("n", kEqual, "0"), "1101");
  ASSERT_EQ(QINDEX_build(gsv, db.get(), id("n"), id("n_IX"), kNoField, kNoField), kOk);
  set("n", 0, "9");
  EXPECT_EQ(get("n_IX", 3), "0");
}

TEST_F(Selection, LongValuesAreBoundedWholeButNotIndexed) {
  create(Table("t", "varwidth: s dat;/indexed = yes") + Table("u", "varwidth: b dau;/minmax = yes"),
         QdbOpenFlag::kDeferIndexes);
  const std::string head(300, 'x');
  fill("s", {head + "a", head + "b"});
  fill("b", {head + "a", head + "b"});
  EXPECT_EQ(QINDEX_rebuild_stale(gsv, db.get()), kOk);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kQdbIndexKeyTooLong));
  QdbFieldState field_state;
  ASSERT_EQ(QDBF_state_get(gsv, db.get(), id("s"), &field_state), kOk);
  EXPECT_TRUE(field_state.has(QdbStateBit::kStale));
  EXPECT_EQ(select("s", kEqual, head + "b") + select("b", kEqual, head + "b"), "0101");
}

TEST_F(Selection, AFailedBuildLeavesTheFieldStale) {
  create(Table("t", "varwidth: s dat;/indexed = yes;/minmax = yes"));
  fill("s", {"pear", "apple", "fig"});
  for (int nth = 1;; ++nth) {
    StatusCode status = kOk;
    {
      const ScopedFault fault(kAllocations, nth);
      status = QINDEX_build(gsv, db.get(), id("s"), id("s_IX"), id("s_MI"), id("s_MX"));
      if (!fault.struck()) break;
    }
    bool all = false;
    EXPECT_EQ(QDBF_may_match(gsv, db.get(), id("s"), kLess, "z", &all), status == kOk ? kOk : kQdbUndecided);
    EXPECT_EQ(select("s", kLess, "g"), "011");
  }
}

TEST_F(Selection, AWriteThatFailsHalfWayLeavesNoWrongIndex) {
  // With the transform, every piece of a write allocates.
  const std::string layout = "_encrypt: yes\n" + Table("t", "varwidth: v d;/indexed = yes;/minmax = yes");
  for (const RecNo record : {0, 3}) {
    bool struck = true;
    for (int nth = 1; struck && !HasFailure(); ++nth) {
      SCOPED_TRACE(nth);
      create(layout);
      fill("v", {"bbb", "ccc", "ddd"});
      {
        const ScopedFault fault(kAllocations, nth);
        static_cast<void>(QDBN_write_string(gsv, db.get(), "v", record, "zz"));
        struck = fault.struck();
      }
      std::string expected;
      for (const std::string& value : column("v")) {
        expected += value > "c" ? '1' : '0';
      }
      EXPECT_EQ(select("v", Operator::kGreaterOrEqual, "cat"), expected);
    }
  }
}

TEST_F(Selection, CombinesWithTheCallersBitsWithinTheTable) {
  create(Table("t", "fixwidth: n 4 SIGNED-INTEGER"));
  fill("n", {"1", "2", "1", "2"});
  std::array<std::uint8_t, 4> work{};
  for (const auto& [combination, expected] :
       {std::pair{BitOp::kCopy, 0b0101}, {BitOp::kOr, 0b0111}, {BitOp::kAnd, 0b0001}, {BitOp::kNor, 0b1000}}) {
    std::uint8_t bits = 0b0011;
    ASSERT_EQ(QDBF_select(gsv, db.get(), id("n"), 0, 1000, kEqual, "1", &bits, work, combination), kOk);
    EXPECT_EQ(bits & 0xF, expected);
  }
}

TEST_F(Selection, RefusesWhatItCannotCompare) {
  create(Table("t", "fixwidth: d 4 DATE;fixwidth: r 8 FLOAT;fixwidth: wide 2000 TEXT"));
  EXPECT_EQ(select("r", kEqual, "1"), "!");
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kQdbSelectFailed));
  set("r", 0, "1");
  const std::tuple<const char*, Operator, MessageCode> cases[] = {{"d", kEqual, msg::kFieldBadDateOperand},
                                                                  {"r", kEqual, msg::kFieldBadFloatOperand},
                                                                  {"r", kAnd, msg::kQdbNotAFieldOperator},
                                                                  {"wide", kEqual, msg::kQdbWorkBufferTooSmall}};
  for (const auto& [field, op, code] : cases) {
    EXPECT_EQ(select(field, op, "soon"), "!");
    EXPECT_THAT(state.take_codes(), ElementsAre(code, msg::kQdbSelectFailed));
  }
}

}  // namespace
}  // namespace zum::test
