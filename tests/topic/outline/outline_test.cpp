/*
 * Checks that topic sets survive being written as outline text and read again, and that bad
 * outlines and failed writes are reported without damage. A test usually fills a set from an
 * outline, or builds one node by node, then compares the printed text, the string form of a tree
 * or the message codes collected in state. Printing goes through TopPrint, either line by line
 * into a string or into a file in the test directory. The later tests lay a tracked user set over
 * a system set and print just the changes.
 */
#include <random>

#include "core/runtime/message_text.h"
#include "messages/queries.h"
#include "messages/topics.h"
#include "support/faults.h"
#include "support/topic_set_fixture.h"
#include "topic/model/change_tracking.h"
#include "topic/model/field_nodes.h"
#include "topic/model/tree.h"
#include "topic/outline/lines.h"
#include "topic/outline/writer.h"

namespace zum {
namespace {

using testing::HasSubstr;

class Outlines : public test::TopicSetTest {
 protected:
  // Collects the outline through the line callback of TopPrint. Lines arrive without their
  // newline, so one is added here, and their length is held to kMaxOutlineLine. The lines that
  // start with two blanks and /opname are left out, which spares the expected texts from listing
  // them. With kNoTopic the whole set is printed.
  std::string print(TopicSet* set, OutlineOptions options = {}, TopicId topic = kNoTopic) {
    std::string text;
    const auto append = [&](std::string_view line) {
      EXPECT_LE(line.size(), kMaxOutlineLine);
      if (!line.starts_with("  /opname")) text.append(line).append("\n");
      return kOk;
    };
    EXPECT_EQ(TopPrint(gsv, set, topic, append, options), kOk) << state.text();
    return text;
  }

  // The tree that comes back is built from the file alone, so anything the writer leaves out shows
  // up as a difference from the original.
  TopicSet* through_a_file(TopicSet* set) {
    EXPECT_EQ(TopPrint(gsv, set, kNoTopic, (dir / "out.otl").c_str()), kOk) << state.text();
    return filled(scratch(), dir.read("out.otl"));
  }
};

TEST_F(Outlines, EveryKindOfRecordIsWrittenAsItWasRead) {
  // This text has to be in the writer's own form, down to the blank that ends many lines, because
  // it is compared character by character with what is printed. The number of stars gives the
  // depth of a record, and the attribute lines belong to the record above them.
  const std::string outline =
      "$control: 1\n\n"
      "Animals \n"
      "\t/annotation = \"two\\nlines, \\\"quoted\\\" \\\\\"\n"
      "* 0.50 'dog' \n"
      "* ~ \"cat\" \n"
      "\t/wordclass = \"3\"\n"
      "* @smith@ \n"
      "* 1.00 \"big bad wolf\"\n"
      "* Term <Case><Word> \n"
      "\t/wordtext = \"Rex\"\n"
      "* \n"
      "** Term \n"
      "** <Field> \n"
      "\t/definition = \"title = `big dog`\"\n"
      "** ~ 0.05 <Field> \n"
      "\t/definition = \"title != dog\"\n"
      "* <In> \n"
      "\t/zonespec = \"(head, body)\"\n"
      "** <Near/5> \n"
      "*** 'dog' \n"
      "*** <Wildcard> \n"
      "\t/wordtext = \"ca*\"\n";
  TopicSet* set = filled(scratch(), outline);
  EXPECT_EQ(print(set), outline);
  // Term occurs once under Animals, with its definition, and once under the unnamed node after it.
  // The second mention has to link the existing topic rather than make another, hence two parents.
  EXPECT_EQ(TopParentCount(gsv, find(set, "Term")), 2U);
  // Printed by itself the topic moves to the top level: its star is gone, while its operator and
  // attribute stay.
  EXPECT_EQ(print(set, {}, find(set, "Term")), "$control: 1\n\nTerm <Case><Word> \n\t/wordtext = \"Rex\"\n");
  EXPECT_THAT(state.codes(), testing::IsEmpty());
}

TEST_F(Outlines, HandWrittenRecordsAreUnderstood) {
  // Loose spellings and the trees they must give. A bare or equals <Or>, [.5] and 70 are the
  // weights 50 and 70, and a record without an operator becomes an Accrue. A child named twice
  // stays linked twice, and B may be defined after its first use. Where A is defined two times the
  // later definition replaces the earlier one, so the fifth tree holds 'x' and no B. The last row
  // shows that /replaces and /deleted leave the tree as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"A or\n* not [.5] 'x'\n* 70 <NOT> \"y\" many\n", "<Or>(~50 <Stem>x, ~70 <Many><Word>y)"},
      {"A\n* B\n* 'x'\n* B\n* C\nB <Or>\n* 'y'\n", "<Accrue>(B, <Stem>x, B, C)"},
      {"A\n* ~ 0.30\n** ' x '\n", "<Accrue>(~30 <Accrue>(<Stem>x))"},
      {"/opname = 'And Und'\nA <Und>\n* 'x'\n", "<And>(<Stem>x)"},
      {"A <Or>\n* <And>\n** B\nB <Or>\n* 'y'\nA <And>\n* <Or>\n** 'x'\n", "<And>(<Or>(<Stem>x))"},
      {"<And>\n* A <Or>\n/replaces = old\n/deleted = no\n** B\n", "<Or>(B)"},
  };
  for (const auto& [outline, expected] : cases) {
    EXPECT_EQ(tree(find(filled(scratch(), outline), "A")), expected) << outline;
  }
  // The spelling Und, which one of the outlines declared through /opname, must not outlast the
  // reading of that outline.
  EXPECT_EQ(TpopFromStr(gsv, "Und"), Operator::kNone);
}

TEST_F(Outlines, AWrongRecordIsReportedWithItsLine) {
  // One quoted phrase of 33 words, used below as the record that cannot be made into a node.
  std::string long_phrase = "* '";
  for (int i = 0; i < 33; ++i)
    long_phrase += "w ";
  // Rows pair a record with the reason expected in the report. The record * A would make A its own
  // child, and * a <Or> would redefine the A it stands under, the name matching in spite of its
  // case.
  const std::pair<std::string, MessageCode> cases[] = {
      {"* x <Topic>", msg::kOutlineBadValues},
      {"* x '<Or>'", msg::kOutlineBadValues},
      {"* x <Or> y", msg::kOutlineBadValues},
      {"* 'x' <Or>", msg::kOutlineOperatorMisfit},
      {"* <Field>", msg::kOutlineNoDefinition},
      {"* <Field>\n/definition = 'title dog'", msg::kOutlineBadDefinition},
      {"* <In>\n** 'x'", msg::kOutlineNoZones},
      {"* <In>\n/zonespec = '(a,)'\n** 'x'", msg::kOutlineBadZones},
      {"* A", msg::kOutlineNotLinked},
      {"* a <Or>\n** 'x'", msg::kOutlineNotRedefined},
      {long_phrase + "'", msg::kOutlineNotCreated},
  };
  for (const auto& [record, reason] : cases) {
    EXPECT_EQ(read(scratch(), "A <Or>\n" + record + "\n"), kFailed) << record;
    const std::string reports = state.take_text();
    EXPECT_THAT(reports, testing::AllOf(HasSubstr("Error in line 2"), HasSubstr(MSG_text(gsv, reason)))) << record;
  }

  TopicSet* set = scratch();
  // The heading and the first child are correct here and just the attribute is unknown. Still A
  // must be absent afterwards, so a failed read may not leave the part it had understood.
  EXPECT_EQ(read(set, "A <Or>\n* 'x'\n/colour = red\n"), kFailed);
  EXPECT_EQ(find(set, "A"), kNoTopic);
}

TEST_F(Outlines, NumbersAreUsedOnlyWhenTheStampsHold) {
  // The major number is above 2147483647, the largest signed 32-bit value, so it has to pass
  // through reading and printing as unsigned.
  const std::string outline =
      "$control: 1\n\t/topic-major-id = 4000000000\n\t/topic-minor-id = 2\n\n"
      "A <Or> \n\t/indexed = 1\n\t/ids = \"40 1 0\"\n* 'x' \n\t/ids = \"41 1 0\"\n";
  bool hold = false;
  TopicSet* set = open("a.std", kNewSystem);
  ASSERT_EQ(read(set, outline, {.stamps_hold = &hold}), kOk) << state.text();
  EXPECT_TRUE(hold);
  EXPECT_EQ(print(set, OutlineOption::kStamps), outline);
  // The stamps hold, so the nodes take their numbers from /ids and the highest is 41.
  EXPECT_EQ(info(set, TopicSetInfo::kMaxIid), 41U);

  set = open("b.std", kNewSystem);
  // With compare_stamps the same stamps do not hold for the new set b.std. The /ids are then
  // disregarded, and the two nodes leave 2 as the highest number instead of 41.
  ASSERT_EQ(read(set, outline, {.compare_stamps = true, .stamps_hold = &hold}), kOk);
  EXPECT_FALSE(hold);
  EXPECT_EQ(info(set, TopicSetInfo::kMaxIid), 2U);

  // Stamps without any /ids are an error once the stamps are to be used, and the message has to
  // name the attribute.
  EXPECT_EQ(read(set, "/topic-major-id = 1\n/topic-minor-id = 1\nB <Or>\n* 'y'\n", {.stamps_hold = &hold}), kFailed);
  EXPECT_THAT(state.text(), HasSubstr("/ids"));
}

TEST_F(Outlines, WhatTheShortFormsWouldLoseIsWrittenOut) {
  TopicSet* set = scratch();
  const TopicId top = add(set, "product", Operator::kAccrue);
  const TopicId long_phrase = add(set, nullptr, Operator::kPhrase, top);
  // The reader refuses a quoted phrase of 33 words, as tested above, so forty words have to be
  // written as nodes of their own to come back.
  for (int i = 0; i < 40; ++i)
    add(set, "word", Operator::kWord, long_phrase);
  const TopicId near = add(set, nullptr, {Operator::kNear, Modifier::kOrder}, top);
  ASSERT_EQ(TopChange(gsv, near, std::nullopt, 7, true), kOk);
  // An unnamed phrase that gets two parents, near and top. Its words are hard to quote: one
  // contains the quote character, the other is made of 200 backslashes.
  const TopicId shared = add(set, nullptr, Operator::kPhrase, near);
  add(set, "it's", Operator::kWord, shared);
  add(set, std::string(200, '\\').c_str(), Operator::kWord, shared);
  ASSERT_EQ(TopLink(gsv, nullptr, top, shared), kOk);
  TopicId field = kNoTopic;
  ASSERT_EQ(TopFieldNew(gsv, set, &field, nullptr, "title", {Operator::kGreater, Modifier::kNot}, "'a'"), kOk);
  ASSERT_EQ(TopLink(gsv, nullptr, top, field), kOk);

  EXPECT_EQ(tree(find(through_a_file(set), "product")), tree(top));
}

TEST_F(Outlines, AFailedWriteKeepsTheOldFile) {
  TopicSet* set = filled(scratch(), "A\n* <Or>\n** 'x'\n");
  const std::string path = dir.write("out.otl", "old");
  // TopNthChild gives a link, and the kChild attribute of that link gives the node at its lower
  // end. This node has no name, so it cannot be printed as a topic of its own.
  const TopicId unnamed = TopAttr(gsv, TopNthChild(gsv, find(set, "A"), 0), TopicAttr::kChild);
  EXPECT_EQ(TopPrint(gsv, set, unnamed, path.c_str()), kFailed);
  // The name alone uses up the longest line allowed, which leaves no room for the rest of the
  // heading.
  add(set, std::string(kMaxOutlineLine, 'n').c_str(), Operator::kOr);
  EXPECT_EQ(TopPrint(gsv, set, kNoTopic, path.c_str()), kFailed);
  EXPECT_THAT(state.take_codes(), testing::ElementsAre(msg::kTopicHasNoName, msg::kOutlineCannotHold));

  // Both checks are equivalences, because the run in which no fault strikes has to succeed and
  // replace the file. A fault in the rename must leave the old text just as a fault in writing
  // does.
  test::FailEach({test::Operation::kWrite, test::Operation::kRename}, [&](const test::ScopedFault& fault) {
    const StatusCode status = TopPrint(gsv, set, find(set, "A"), path.c_str());
    EXPECT_EQ(status != kOk, fault.struck());
    EXPECT_EQ(dir.read("out.otl") == "old", fault.struck());
  });
}

TEST_F(Outlines, ArbitraryRecordsNeverCrashTheReader) {
  const std::vector<std::string> values = {"A",
                                           "B",
                                           "`C`",
                                           "'x'",
                                           "\"x y\"",
                                           "@",
                                           "''",
                                           "~",
                                           "0.50",
                                           "<Or>",
                                           "<In>",
                                           "<Word>",
                                           "<Field>",
                                           "many",
                                           "near",
                                           "=",
                                           "\n/wordtext = w",
                                           "\n/zonespec = z",
                                           "\n/definition = 'f = v'"};
  // The fixed seed gives the same 400 outlines in each run of the test, so a crash can be
  // repeated.
  std::mt19937 random(3);
  for (int run = 0; run < 400; ++run) {
    std::string outline;
    // The first record is at depth 0, and a later one goes at most one level below the record
    // before it: after depth 2 the next is from 0 to 3.
    for (std::size_t line = 0, depth = 0; line < 6; ++line, depth = random() % (depth + 2)) {
      outline += std::string(depth, '*');
      for (std::size_t count = random() % 3; count > 0; --count)
        outline += ' ' + values[random() % values.size()];
      outline += '\n';
    }
    (void)read(scratch(), outline);
    // Refusing an outline is as good as reading it, so the result above is dropped. Closing the
    // sets here keeps those of 400 runs from piling up.
    close_all();
  }
}

TEST_F(Outlines, TheChangesOfOneTopicIncludeThoseOfTopicsBelowIt) {
  TopicSet* base = filled(open("a.std", kNewSystem), "A <Or>\n* B <Or>\n** 'x'\n* C <Or>\n** 'y'\nD <Or>\n* 'z'\n");
  TopicSet* set = overlay(base, TopicSetFlag::kUser | TopicSetFlag::kTracked);
  add(set, "b", Operator::kStem, find(set, "B"));
  add(set, "d", Operator::kStem, find(set, "D"));
  // Only B is written: A and C are unchanged, and the change in D lies outside the topic asked
  // for.
  EXPECT_EQ(print(set, OutlineOption::kChangesOnly, find(set, "A")), "$control: 1\n\nB <Or> \n* 'x' \n* 'b' \n");
  // With stamps A appears too, but just as a name with its numbers. It has no operator and no
  // children, since nothing in A itself has changed.
  EXPECT_THAT(print(set, OutlineOption::kChangesOnly | OutlineOption::kStamps, find(set, "A")),
              HasSubstr("\n\nA \n\t/ids = \"0 -1 0\"\nB <Or> \n\t/ids = \"0 -1 1\"\n"));
}

// A node that a change below has revised, and that is then changed itself, counts as derived from the system's: the
// change below alone would not bring the topic into the backup, and what was removed with it would be lost.
TEST_F(Outlines, AChangeAfterAChangeBelowIsKeptInTheBackup) {
  TopicSet* base = filled(open("a.std", kNewSystem), "A <Or>\n* <And>\n** <Phrase>\n*** 'x'\n** 'w'\nB <Or>\n* 'z'\n");
  TopicSet* set = overlay(base, TopicSetFlag::kUser | TopicSetFlag::kTracked);
  std::vector<TopicId> links;
  ASSERT_EQ(TopLinks(gsv, find(set, "A"), Chain::kChildren, &links), kOk);
  const TopicId inner = TopAttr(gsv, links.front(), TopicAttr::kChild);
  // The vector is filled anew and now holds the links that leave inner, so its front leads to the
  // phrase.
  ASSERT_EQ(TopLinks(gsv, inner, Chain::kChildren, &links), kOk);
  add(set, "y", Operator::kStem, TopAttr(gsv, links.front(), TopicAttr::kChild));
  EXPECT_EQ(TopChangeClass(gsv, inner), ChangeClass::kChangedBelow);
  EXPECT_THAT(print(set, OutlineOption::kChangesOnly), HasSubstr("A <Or>"));

  // This removes the phrase together with the added y. No changed node remains below inner, so its
  // own class has to tell that A belongs in the backup.
  ASSERT_EQ(TopUnlink(gsv, links.front()), kOk);
  EXPECT_EQ(TopChangeClass(gsv, inner), ChangeClass::kUserDerived);
  EXPECT_THAT(print(set, OutlineOption::kChangesOnly), HasSubstr("A <Or>"));
}

}  // namespace
}  // namespace zum
