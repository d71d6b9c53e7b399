/*
 * Runs the descriptor writer on small partitions in a scratch directory and reads back what it
 * left there. Requests go through run(), which points them at the descriptor named by the shared
 * member path; results are then read as raw table columns, by loading the set, or by asking
 * whether a condition is decided for a whole partition. Several tests call run() repeatedly, each
 * call building on the files of the one before, so the order of the steps matters.
 */
#include "engine/descriptor/descriptor_writer.h"

#include "engine/partition/owner.h"
#include "engine/partition/pruning.h"
#include "messages/partition_descriptor_progress.h"
#include "messages/partition_descriptors.h"
#include "support/bare_partitions.h"
#include "support/faults.h"
#include "support/partition_builder.h"
#include "topic/programs/assists.h"

namespace zum::test {
namespace {

using Texts = std::vector<std::string>;

class Descriptor : public BarePartitionTest {
 protected:
  // Runs before the base class is torn down, while gsv can still be used to release what
  // AssistOpenPdd opened.
  ~Descriptor() override { AssistFree(gsv); }

  // Takes the request by value, since it overwrites the descriptor and the list of additions. The
  // descriptor pointer borrows from path, which must not change during the call.
  StatusCode run(const std::vector<const char*>& paths, PrtiRequest request) {
    request.descriptor = path.c_str();
    request.add_list = paths;
    return PrtiRun(gsv, request);
  }

  // Loads the set afresh from disk, so it shows what was written and not what the writer still
  // holds. A failed load is recorded but does not stop the test.
  std::string loaded() {
    EXPECT_EQ(PrtSetLoad(gsv, {.directory = path.c_str()}), kOk) << state.text();
    return listed();
  }

  Texts column(const std::string& file, const char* field) {
    ScopedQdb table(gsv);
    EXPECT_EQ(table.open((dir / file).c_str()), kOk) << state.text();
    Texts values;
    // The handle is tested as well as the row because a failed open is merely recorded above and
    // the loop would otherwise read from no table. Values come back as text of at most 63
    // characters.
    for (RecNo row = 0; table && row < QDBN_count(gsv, table.get(), field); ++row) {
      std::array<char, 64> text{};
      EXPECT_EQ(QDBN_get_text(gsv, table.get(), field, row, text.data(), text.size()), kOk);
      values.emplace_back(text.data());
    }
    return values;
  }

  // Has no extension: the writer adds its own, as with "parts/set.pil". Tests may assign another
  // path before calling run().
  std::string path = dir / "parts/set";
};

TEST_F(Descriptor, NewDocumentsAreNumberedAboveAllOthers) {
  make("a", 2);
  // Three documents numbered 1, 2 and 21. As 21 is the highest number in the set, the two
  // documents of "a" become 22 and 23, and the one of "c" becomes 24, although "a" is listed
  // first.
  make("merged", 3, {{1, 2}, {21, 1}}, false);
  make("c", 1);
  ASSERT_EQ(run({"a", "merged", "c"}, {.create = PrtiCreate::kNew}), kOk) << state.text();
  EXPECT_EQ(column("parts/a.ddd", "_DOCID"), Texts({"22", "23"}));
  EXPECT_EQ(dir.read("parts/set.pil"), "a\nmerged\nc\n");
  EXPECT_EQ(loaded(), "a merged c ");
  // Pairs a primary id with the document's position in the set: "a" holds 1 and 2, "merged" 3 to
  // 5, "c" 6. Id 2 is the second document of "merged" and so the fourth overall.
  for (const auto& [id, document] : {std::pair{22U, 1U}, {2, 4}, {21, 5}, {24, 6}}) {
    EXPECT_EQ(PrtPriLookup(gsv, id), document) << id;
  }
  EXPECT_EQ(PrtOpen(gsv, PrtGet(gsv, 2, PrtNeed::kNothing), PrtNeed::kEverything), kOk) << state.text();

  make("d1", 1);
  make("d2", 1);
  const std::string pattern = dir / "parts/d?.ddd";
  // The pattern adds d1 and d2, while the removal goes by the bare name, ignoring directory and
  // case. With "merged" gone, "a" has documents 1 and 2, "c" 3, d1 4 and d2 5. Numbering starts
  // above the base of 100, so d2 gets 102.
  ASSERT_EQ(run({}, {.add = pattern.c_str(), .remove = "elsewhere/MERGED", .numbering_base = 100}), kOk);
  EXPECT_EQ(loaded(), "a c d1 d2 ");
  EXPECT_EQ(PrtPriLookup(gsv, 102), 5U);
}

TEST_F(Descriptor, ARefusedRequestChangesNothing) {
  // Numbers 5 and 6 go to "a" and 9 to "b". The third partition has 3 to 5 and collides on 5; the
  // fourth has two documents but a number for just one of them.
  make("a", 2, {{5, 2}});
  make("b", 1, {{9, 1}});
  make("overlapping", 3, {{3, 3}});
  make("partly", 2, {{30, 1}}, false);
  // Without a create mode the descriptor has to exist already.
  EXPECT_EQ(run({"a"}, {}), kFailed);
  EXPECT_TRUE(state.reported(msg::kPddNotFound));
  ASSERT_EQ(run({"a", "b"}, {.create = PrtiCreate::kNew}), kOk) << state.text();

  // "../parts/A" is "a" again by way of another path and another case. The last case fails because
  // each request below also removes "b", which a new descriptor cannot have.
  const std::tuple<const char*, PrtiCreate, MessageCode> cases[] = {
      {"overlapping", PrtiCreate::kUpdate, msg::kPddNumbersOverlap},
      {"partly", PrtiCreate::kUpdate, msg::kPddPartlyNumbered},
      {"../parts/A", PrtiCreate::kUpdate, msg::kPddDuplicate},
      {"a", PrtiCreate::kNew, msg::kPddRemovalFromNew},
  };
  for (const auto& [added, create, code] : cases) {
    // Messages are cleared in each round because the check below wants exactly one code. The
    // request would also remove "b", so finding "a b " afterwards shows that no half of it was
    // carried out.
    state.clear_messages();
    EXPECT_EQ(run({added}, {.remove = "b", .create = create}), kFailed);
    EXPECT_THAT(state.codes(), ::testing::ElementsAre(code));
    EXPECT_EQ(loaded(), "a b ");
  }
}

TEST_F(Descriptor, ACollectionGivesItsStyleAndRevision) {
  // Static because gsv keeps a pointer to it beyond this statement. The function reads neither
  // argument, so it needs no real collection behind the handle that the request carries.
  static constexpr PartitionOwnerServices kOwner = {[](GlobalState*, const CollectionHandle*) {
    return PartitionOwner{.style_base = "../style/style", .revision = 4};
  }};
  gsv->partition_owners = &kOwner;
  make("a", 1);
  // With kNewInDirectory the path names a directory, and the descriptor inside is called pdd.pdd.
  // The member's path is relative to that directory, hence the step up to "../parts/a".
  path = dir / "pdd";
  ASSERT_EQ(run({"../parts/a"}, {.create = PrtiCreate::kNewInDirectory,
                                 .style_base = "../style/style",
                                 .no_list_file = true,
                                 .collection = reinterpret_cast<CollectionHandle*>(this)}),
            kOk)
      << state.text();
  EXPECT_EQ(column("pdd/pdd.pdd", "_PDD_REVISION"), Texts{"4"});
  EXPECT_FALSE(dir.has("pdd/pdd.pil"));
}

TEST_F(Descriptor, PartitionFieldsDecideConditionsOnlyWhereTheyHaveAValue) {
  extend_style("style.ddd", "    dispatch:",
               "fixwidth: PRICE 4 unsigned-integer\n/minmax = yes\nconstant: SHOP text Corner\n"
               "constant: CITY text Paris\nconstant: YEAR text 1999");
  // CITY has four bytes and cannot take "Paris"; YEAR is a number here but text in the partition.
  // Both stay without a value and each gives a message, which is why conditions on them remain
  // open below.
  extend_style("style.pdd", "# End of",
               "fixwidth: PRICE_MI 4 unsigned-integer\nfixwidth: PRICE_MX 4 unsigned-integer\nvarwidth: SHOP pdv\n"
               "fixwidth: CITY 4 text\nfixwidth: YEAR 4 unsigned-integer");
  // Gives the partition a PRICE range of 10 to 20, which the descriptor keeps in PRICE_MI and
  // PRICE_MX.
  change(make("a", 0) + ".ddd", [&](QdbHandle* ddd) {
    ZUM_TRY(QDBN_set_int(gsv, ddd, "PRICE", 0, 10));
    return QDBN_set_int(gsv, ddd, "PRICE", 1, 20);
  });
  ASSERT_EQ(run({"a"}, {.create = PrtiCreate::kNew, .verbose = true, .style_base = "../style/style"}), kOk);
  EXPECT_TRUE(state.reported(msg::kPddValueTooLong));
  EXPECT_TRUE(state.reported(msg::kPddFieldOfOtherType));
  ASSERT_EQ(AssistOpenPdd(gsv, path.c_str()), kOk);

  using enum Operator;
  // "all" and "none" mean the partition's fields settle the condition; "?" means its documents
  // must be looked at. Less than 21 holds for the whole range 10 to 20 and greater than 20 for
  // none of it, but 15 lies inside and decides nothing. Fields without a value and the unknown
  // partition "b" are open too.
  const std::tuple<const char*, const char*, TopicOp, const char*, std::string> cases[] = {
      {"a", "_partname", kEqual, "A", "all"}, {"a", "PRICE", kLess, "21", "all"},
      {"a", "PRICE", kGreater, "20", "none"}, {"a", "PRICE", kEqual, "15", "?"},
      {"a", "SHOP", kStarts, "corn", "all"},  {"a", "SHOP", kEqual, "Mall", "none"},
      {"a", "CITY", kEqual, "Rome", "?"},     {"a", "YEAR", kEqual, "1", "?"},
      {"a", "OTHER", kEqual, "1", "?"},       {"b", "SHOP", kEqual, "Mall", "?"},
  };
  for (const auto& [name, field, op, value, expected] : cases) {
    bool all = false;
    const StatusCode status = PrtIndRange(gsv, name, field, op, value, &all);
    // Codes below kOk are real failures. A code above it says undecided, and then the value of all
    // has no meaning.
    ASSERT_GE(status, kOk) << state.text();
    const char* decided = all ? "all" : "none";
    EXPECT_EQ(status == kOk ? decided : "?", expected) << field << ' ' << value;
  }
}

TEST_F(Descriptor, AssistListsHoldEachWordAndValueOnce) {
  using enum PrtiAssistMode;
  PartitionBuilder builder(state, dir / "c", {.fields = "varwidth: COLOUR dco"});
  const std::string a = builder.build({{"pear apple", {{"COLOUR", "green"}}}, {"apple", {{"COLOUR", "green"}}}});
  const std::string b = builder.build(
      {{"fig pear", {{"COLOUR", "red"}}}, {"fig", {{"COLOUR", "green"}}}, {"fig", {{"COLOUR", "Green"}}}});
  const char* const fields[] = {"COLOUR"};
  ASSERT_EQ(
      run({a.c_str()}, {.create = PrtiCreate::kNew, .words = kRebuild, .choices = kRebuild, .choice_fields = fields}),
      kOk)
      << state.text();
  EXPECT_EQ(column("parts/words.wld", "FWWORD"), Texts({"apple", "pear"}));

  // The choice fields are not named again: the existing list already says that COLOUR is gathered.
  ASSERT_EQ(run({b.c_str()}, {.words = kAdd, .further_words = b.c_str(), .choices = kAdd}), kOk) << state.text();
  EXPECT_EQ(column("parts/words.wld", "FWWORD"), Texts({"apple", "fig", "pear"}));
  // Choices stand in order of first appearance and differ by case, so "Green" follows "red" as a
  // value of its own. The words above are sorted instead, which puts "fig" in the middle.
  EXPECT_EQ(column("parts/choices.chd", "COLOUR"), Texts({"green", "red", "Green"}));

  EXPECT_EQ(run({}, {.words = kAdd, .further_words = "missing"}), kFailed);
  // The failed request must leave the earlier word list whole.
  EXPECT_EQ(column("parts/words.wld", "FWWORD").size(), 3U);
  ASSERT_EQ(run({}, {.words = kDelete, .choices = kDelete}), kOk);
  EXPECT_FALSE(dir.has("parts/words.wld") || dir.has("parts/choices.chd"));
}

TEST_F(Descriptor, GatheringChoicesWithoutMemoryFails) {
  PartitionBuilder builder(state, dir / "c", {.fields = "varwidth: COLOUR dco"});
  const std::string a = builder.build({{"pear", {{"COLOUR", "green"}}}, {"fig", {{"COLOUR", "red"}}}});
  const char* const fields[] = {"COLOUR"};
  ASSERT_EQ(run({a.c_str()}, {.create = PrtiCreate::kNew}), kOk) << state.text();
  const PrtiRequest rebuild = {
      .numbering = false, .choices = PrtiAssistMode::kRebuild, .choice_fields = fields, .no_list_file = true};
  // Shows that the request works with memory at hand before faults are injected into the same
  // request.
  ASSERT_EQ(run({}, rebuild), kOk) << state.text();

  // The writer lets go of cached layouts on the way, so the blocks in use are no measure of leaks here.
  int refused = 0;
  FailEach(kAllocations, [&](const ScopedFault&) {
    state.clear_messages();
    const StatusCode status = run({}, rebuild);
    // Faults strike at many points of the run, and just those reported as a lack of memory for
    // choices are judged here. The counter proves that this path was reached at least once;
    // without it the test could pass having checked nothing.
    if (state.reported(msg::kPddChoicesNoMemory)) {
      ++refused;
      EXPECT_EQ(status, kFailed);
    }
  });
  EXPECT_GT(refused, 0);
  // The same request has to succeed again after the failures, with the list complete.
  ASSERT_EQ(run({}, rebuild), kOk) << state.text();
  EXPECT_EQ(column("parts/choices.chd", "COLOUR"), Texts({"green", "red"}));
}

}  // namespace
}  // namespace zum::test
