/*
 * Opens map files that gather several collections into one tree, and checks which members the tree
 * gets, which are dropped with a report, and what closing does to it. The fixture makes three
 * plain collections on disk; each test writes maps beside them, opens one and compares its
 * members, flattened to a line of text, with the expected line. The open collections belong to the
 * session, so a handle opened directly and a map's member can be the same one.
 */
#include <filesystem>

#include "collection/handles/root.h"
#include "collection/record/members.h"
#include "core/base/scope_guard.h"
#include "support/collection_fixture.h"

namespace zum::test {
namespace {

std::string Node(const std::string& name, const std::string& inside) {
  return "node: " + name + "\n{\n" + inside + "}\n";
}
std::string At(const std::string& name, const std::string& path) {
  return Node(name, "collection-path: \"" + path + "\"\n");
}

// A member with members of its own is followed by them in parentheses: group holding two and sub,
// which holds three, gives "group(two sub(three))".
std::string Outline(ZumCollectionMember** members, std::size_t count) {
  std::string text;
  for (const ZumCollectionMember* member : std::span(members, count)) {
    text.append(text.empty() ? "" : " ").append(member->name);
    if (member->member_count > 0) text += "(" + Outline(member->members, member->member_count) + ")";
  }
  return text;
}

class VirtualCollectionTest : public ::testing::Test {
 protected:
  // Each is closed again, so the collections exist on disk but a test starts with none of them
  // open.
  VirtualCollectionTest() {
    for (const char* name : {"a", "b", "c"})
      TestCollection(session, dir, name).close();
  }

  // The nodes must end with a newline, as those from Node do, for the closing brace to stand on
  // its own line.
  void write_map(const std::string& file, const std::string& nodes, const std::string& name = "all") {
    dir.write(file, "$control: 1\nvirtual-collection: " + name + "\n{\n" + nodes + "}\n");
  }
  TestCollection open(const std::string& name) {
    return {session, dir, name, [](ZumCollectionOpenArgs& args) { args.service_mode = 0; }};
  }
  TestCollection open_at(const std::string& path) {
    return {session, dir, "unused", [&](ZumCollectionOpenArgs& args) {
              args.path = path.c_str();
              args.service_mode = 0;
            }};
  }
  static std::string tree(ZumCollection collection, std::uint16_t depth = 9) {
    const CollectionInfo info = InfoOf(collection, depth);
    return Outline(info->members, info->member_count);
  }
  std::size_t open_count() const { return session.gsv()->root->collections.size(); }

  // Declared before the session, so that it is destroyed after it.
  TempDir dir;
  TestSession session;
};

TEST_F(VirtualCollectionTest, MembersComeFromPathsNestedNodesAndOtherMaps) {
  // The path is relative to the map's own directory: from maps, "../c" is the fixture's c.
  write_map("maps/inner.map", At("three", "../c"));
  write_map("all.CLM",
            At("one", "a") + Node("far", "host-name: elsewhere\n") + At("lost", "nowhere") +
                Node("group", At("two", "b") + At("sub", "@maps/inner.map")) + "node: ONE\n",
            "");
  TestCollection all = open("all.CLM");
  ASSERT_EQ(all.open_status(), ZUM_OK) << session.complaints();
  // The nodes far and lost are left out, while the reference ONE finds one whatever its case and
  // lists it a second time.
  EXPECT_EQ(tree(all), "one group(two sub(three)) one");
  EXPECT_EQ(tree(all, 1), "one group one");
  EXPECT_EQ(tree(all, 0), "");
  EXPECT_EQ(InfoOf(all)->name, nullptr);
  EXPECT_TRUE(session.reported("E3-0502") && session.reported("E3-0503") && session.reported("E3-0505"));

  std::vector<CollectionHandle*> leaves;
  MapLeafCollections(all.record(), &leaves);
  // The repeated one counts again: one, two, three, one.
  ASSERT_EQ(leaves.size(), 4U);
  EXPECT_STREQ(leaves[2]->name, "three");
  EXPECT_EQ(all.submit(ZUM_SUBMIT_ADD, {"x"}), ZUM_ERROR_READ_ONLY_MODE);

  auto down = ZUM_RECORD_INIT(ZumCollectionSetInfoArgs);
  down.state = ZUM_STATE_DOWN;
  EXPECT_EQ(ZumCollectionSetInfo(all, &down), ZUM_OK);
  EXPECT_TRUE(dir.has("a/collectn.stp") && dir.has("c/collectn.stp"));
  all.close();
  EXPECT_EQ(open_count(), 0U);
}

TEST_F(VirtualCollectionTest, OpenCollectionIsSharedUnderItsOwnNameAndMayBeClosedFirst) {
  TestCollection a = open("a");
  open("b");
  write_map("all.clm", At("A", "a") + At("other", "b") + Node("group", At("a", "a") + At("c", "c")));
  const TestCollection all = open("all.clm");
  EXPECT_EQ(tree(all), "a group(a c)");
  EXPECT_TRUE(session.reported("E3-0504"));
  // Closing the handle takes a out of the open map in both places, at the top and within group.
  a.close();
  EXPECT_EQ(tree(all), "group(c)");
}

TEST_F(VirtualCollectionTest, MapNeverContainsItself) {
  write_map("x.clm", At("a", "a") + At("self", "@x.clm") + At("y", "y.clm") + Node("all", "node: all\n"));
  write_map("y.clm", At("back", "./x.clm") + At("b", "b"));
  // Both ways back to x.clm, direct and through y.clm, are dropped, and the inner all has no
  // members, so the tree ends.
  EXPECT_EQ(tree(open("x.clm")), "a y(b) all(all)");
  EXPECT_TRUE(session.reported("E3-0506"));
}

TEST_F(VirtualCollectionTest, MapGivenByARelativePathNeverContainsItself) {
  const std::filesystem::path before = std::filesystem::current_path();
  // The working directory belongs to the whole process, so it is restored even when an assertion
  // ends the test early.
  const ScopeGuard go_back([&] { std::filesystem::current_path(before); });
  std::filesystem::current_path(dir.path());
  write_map("maps/x.clm", At("self", "./x.clm") + At("up", "../maps/x.clm") + At("a", "../a"));
  const TestCollection x = open_at("maps/../maps/x.clm");
  EXPECT_EQ(tree(x), "a");
  EXPECT_TRUE(session.reported("E3-0506"));
}

TEST_F(VirtualCollectionTest, MissingOrBadMapOpensNothing) {
  dir.write("bad.clm", "$control: 1\n");
  EXPECT_EQ(open("missing.clm").open_status(), ZUM_ERROR);
  EXPECT_EQ(open("bad.clm").open_status(), ZUM_ERROR);
  EXPECT_EQ(open_count(), 0U);
  // The suffix must match whole: tree.clmx is opened as a directory. This comes after the count,
  // which it would change.
  EXPECT_EQ(InfoOf(open("tree.clmx"))->kind, ZUM_COLLECTION_DIRECTORY);
}

}  // namespace
}  // namespace zum::test
