/*
 * Checks how path lists are split and joined, how a file is searched for by type, and how the
 * installation's directories are discovered. The fixture gives each test its own directory and
 * instance, and a test creates the empty files that its searches are to meet. The searches use
 * paths kept in the instance, so a test sets or discovers these before it calls find(). Results
 * are compared as text with the directory shortened, which keeps the expectations independent of
 * where it lies.
 */
#include "storage/files/finder.h"

#include <cstdlib>

#include <gmock/gmock.h>

#include "core/base/scope_guard.h"
#include "core/runtime/heap_ptr.h"
#include "messages/files.h"
#include "messages/general.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

using testing::ElementsAre;

class Finder : public testing::Test {
 protected:
  void make(std::initializer_list<std::string> names) {
    for (const std::string& name : names)
      dir.write(name, "");
  }

  /// With "~" for the test's directory.
  std::string shorten(std::string text) {
    // `at` stays on the "~" just written, so the next search covers the rest of the text.
    for (std::size_t at = 0; (at = text.find(dir.path())) != std::string::npos;)
      text.replace(at, dir.path().size(), "~");
    return text;
  }

  std::string text_of(const PathList* list) {
    return shorten(HeapPtr(gsv, gsv->root_heap, IO_path_join(gsv, list)).get());
  }

  /// A guess is followed by "?".
  std::string find(const std::string& name, FindType type) {
    // No test creates style/main.cfg. It stands for the file that mentions `name`, and gives
    // relative names their starting directory.
    const StatusCode status = IO_findfile(gsv, (dir / "style/main.cfg").c_str(), name.c_str(), type, &path);
    return shorten(path.c_str()) + (status == kOk ? "" : "?");
  }

  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
  PathBuffer path;
};

TEST_F(Finder, SplitsPathListTexts) {
  const auto elements = [&](std::string_view text, PathSyntax syntax) {
    std::vector<std::string> all;
    // Each call takes an element off the front of `text`, so the loop ends when none is left.
    while (IO_path_next(gsv, &text, &path, syntax) == kOk)
      all.emplace_back(path);
    return all;
  };
  // Blanks and semicolons separate elements unless quoted, and the unclosed quote runs to the end,
  // which keeps the semicolon in "a;b/". A slash is added where it is missing, but not after "D:".
  EXPECT_THAT(elements(R"( "C:/My Dir";/tmp  x ./ D: 'a;b)", PathSyntax::kList),
              ElementsAre("C:/My Dir/", "/tmp/", "x/", "./", "D:", "a;b/"));
  // In this syntax blanks belong to the names. The empty element and the one of 300 characters are
  // passed over without ending the loop.
  EXPECT_THAT(elements("/usr/bin::/my tools/:" + std::string(300, 'x') + ":.", PathSyntax::kEnvironment),
              ElementsAre("/usr/bin/", "/my tools/", "./"));
}

TEST_F(Finder, AddsADirectoryOnceButPushesItAgain) {
  PathList* list = nullptr;
  for (const char* directory : {"a", "b/", "a/"})
    ASSERT_EQ(IO_path_add(gsv, &list, directory), kOk);
  ASSERT_EQ(IO_path_push(gsv, &list, "b"), kOk);
  // Adding "a/" changed nothing, because "a" had already been stored with its slash. Pushing puts
  // "b/" in front although the list has it.
  EXPECT_EQ(text_of(list), "b/ a/ b/ ");
  IO_path_free(gsv, &list);
}

TEST_F(Finder, LeavesMissingDirectoriesOutOfTheDataPath) {
  make({"one/x", "two/x"});
  // "../one" counts from the style directory and so leads to ~/one/.
  const std::string text = "../one none " + std::string(300, 'x') + ";" + dir / "two";
  // The status tells that something was left out, yet the remaining directories are set.
  EXPECT_EQ(IO_set_data_path(gsv, text, dir / "style/main.cfg"), kPathsLeftOut);
  EXPECT_EQ(text_of(IO_get_data_path(gsv)), "~/one/ ~/two/ ");
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kSearchDirectoryMissing, msg::kPathTooLong));
}

TEST_F(Finder, SearchesByType) {
  make({"style/near.cfg", "one/near.cfg", "two/far.cfg", "two/coll.ddd", "two/coll/coll.ddd", "two/zum10.rsd"});
  // The blank at the end of "one " separates the two directories.
  ASSERT_EQ(IO_set_data_path(gsv, dir / "one " + dir / "two"), kOk);
  ASSERT_EQ(IO_set_common_path(gsv, dir / "one " + dir / "two"), kOk);

  // IO_FIND_JOIN succeeds without the file existing. A failed search still leaves a guess: beside
  // the referring file, the bare name for data, or the first common directory. "coll.ddd" is found
  // in the subdirectory coll before the file directly in two, and "rsd" alone stands for
  // zum10.rsd.
  const std::tuple<std::string, FindType, const char*> cases[] = {
      {"../d.cfg", IO_FIND_JOIN, "~/d.cfg"},
      {"/x/y", IO_FIND_JOIN, "/x/y"},
      {"near.cfg", IO_FIND_BESIDE, "~/style/near.cfg"},
      {"far.cfg", IO_FIND_BESIDE, "~/style/far.cfg?"},
      {"near.cfg", IO_FIND_NEAR, "~/style/near.cfg"},
      {"far.cfg", IO_FIND_NEAR, "~/two/far.cfg"},
      {"none.cfg", IO_FIND_NEAR, "~/style/none.cfg?"},
      {"coll.ddd", IO_FIND_DATA, "~/two/coll/coll.ddd"},
      {"far.cfg", IO_FIND_DATA, "~/two/far.cfg"},
      {"none.ddd", IO_FIND_DATA, "none.ddd?"},
      {dir / "one.ddd", IO_FIND_DATA, "~/one/one.ddd?"},
      {"rsd", IO_FIND_COMMON, "~/two/zum10.rsd"},
      {"words.wld", IO_FIND_COMMON, "~/one/words.wld?"},
      {dir / "two/far.cfg", IO_FIND_HOME, "~/two/far.cfg"},
      {std::string(kMaxPath, 'x'), IO_FIND_JOIN, "?"},
  };
  for (const auto& [name, type, expected] : cases)
    EXPECT_EQ(find(name, type), expected) << name;
  // Misses are not reported by the search itself; the name that is too long is.
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kPathTooLong));
}

TEST_F(Finder, TriesTheGivenListBeforeTheDataPath) {
  make({"one/both.x", "two/both.x", "two/only.x"});
  ASSERT_EQ(IO_set_data_path(gsv, dir / "two"), kOk);
  const std::string one = dir / "one/";
  // A list element built by hand: it ends with a slash like the stored ones, and `one` must
  // outlive it.
  const PathList list{nullptr, one.c_str()};
  for (const auto& [name, expected] : {std::pair{"both.x", "one/both.x"}, {"only.x", "two/only.x"}}) {
    ASSERT_EQ(IO_findfile_in(gsv, nullptr, name, &list, IO_FIND_DATA, &path), kOk);
    EXPECT_EQ(path.view(), dir / expected);
  }

  // The extension is added to "only". A different one is refused, while "none.X" passes that check
  // in spite of its case and fails because there is no such file.
  ASSERT_EQ(WRAP_find_ext(gsv, "only", "x", &path), kOk);
  EXPECT_EQ(path.view(), dir / "two/only.x");
  EXPECT_EQ(WRAP_find_ext(gsv, "only.y", "x", &path), msg::kWrongExtension);
  EXPECT_EQ(WRAP_find_ext(gsv, "none.X", "x", &path), msg::kFileOfKindNotFound);
  EXPECT_EQ(state.take_codes().size(), 2U);
}

TEST_F(Finder, DiscoversTheInstallationAroundTheProgram) {
  const std::string language = gsv->language.name;
  make({"app/bin/prog", "app/common/zum10.mrk", "app/common/" + language + "/zum10.rsd", "app/quill40/quill31.ddd"});
  ASSERT_EQ(IO_find_init(gsv), kOk);
  ASSERT_EQ(IO_find_dirs(gsv, (dir / "a/b/start").c_str(), (dir / "app/bin/prog").c_str(), nullptr), kOk);

  const std::string home = "~/app/bin/../common/";
  // The path is kept as it was composed from the program's directory, with ".." unresolved.
  EXPECT_EQ(shorten(IO_get_install_path(gsv)), home);
  EXPECT_EQ(text_of(IO_get_home_path(gsv)), home + language + "/ " + home + " ~/app/quill40/ ");
  // The start directory is listed although it does not exist.
  EXPECT_EQ(text_of(IO_get_common_path(gsv)), home + " ~/a/b/start/ ~/app/quill40/ ");
  EXPECT_EQ(find("rsd", IO_FIND_HOME), home + language + "/zum10.rsd");
}

TEST_F(Finder, DiscoversTheInstallationAlongPathAsALastResort) {
  make({"my tools/zumhome/zum10.mrk", "named/zum10.mrk"});
  // A copy is needed, since setenv() may invalidate the text that getenv() returned.
  const std::string saved = std::getenv("PATH");
  const ScopeGuard restore([&] { setenv("PATH", saved.c_str(), 1); });
  setenv("PATH", (dir / "x/y/none:" + dir / "my tools").c_str(), 1);

  // "named" holds the marker file itself, so PATH adds nothing. "x/y/no files" does not, so
  // zumhome below the second PATH entry comes first.
  for (const auto& [common, expected] :
       {std::pair{"named", "~/named/ ./ "}, {"x/y/no files", "~/my tools/zumhome/ ~/x/y/no files/ ./ "}}) {
    // Starts over, so that ~/named/ from the first round is absent from the second.
    ASSERT_EQ(IO_find_init(gsv), kOk);
    ASSERT_EQ(IO_find_dirs(gsv, nullptr, "prog", (dir / common).c_str()), kOk);
    EXPECT_EQ(text_of(IO_get_common_path(gsv)), expected);
  }
}

}  // namespace
}  // namespace zum::test
