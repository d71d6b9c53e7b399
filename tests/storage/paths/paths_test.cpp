/*
 * Checks how paths are normalised, split, given extensions and kept within a length limit, and how
 * temporary names are made. The functions that build a path write it into a PathBuffer, which a
 * test uses again from call to call. Temporary names count up within an instance, so the order of
 * the calls in a test matters.
 */
#include <gmock/gmock.h>

#include "messages/files.h"
#include "storage/paths/path.h"
#include "storage/paths/temp_names.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

using testing::ElementsAre;
using testing::MatchesRegex;

class Paths : public testing::Test {
 protected:
  TestState state;
  GlobalState* gsv = state.gsv();
  PathBuffer path;
};

TEST_F(Paths, AreNormalised) {
  // A ".." with a slash behind it removes the name before it, so "a/../" becomes "." while "a/.."
  // stays. Where no name is left to remove it is kept: in "a/b/../../../c" the third one remains,
  // giving "../c".
  const std::pair<const char*, const char*> cases[] = {
      {R"(C:\a\\b\.\c\..\d\)", "C:/a/b/d"},
      {R"(C:\\a)", "C:/a"},
      {"../x/../y", "../y"},
      {"../../y", "../../y"},
      {"a/..", "a/.."},
      {"a/b/../../c", "c"},
      {"a/b/../../../c", "../c"},
      {"/../a", "/../a"},
      {"//host///share/", "//host/share"},
      {"./a../.b/", "a../.b"},
      {"/", "/"},
      {"./", "."},
      {"a/../", "."},
      {"", ""},
  };
  for (const auto& [given, expected] : cases) {
    ASSERT_EQ(IO_copy_path(gsv, given, &path), kOk);
    EXPECT_EQ(path.view(), expected) << given;
  }
}

TEST_F(Paths, AreTakenApart) {
  // Nothing is normalised here, so C:\bin keeps its backslash. The extension starts at the first
  // dot of the base name: "a.tar.gz" has the stem "a". Dots in the directory do not count.
  const struct {
    std::string_view path, directory, base, stem, extension;
    bool absolute;
  } cases[] = {
      {"dir.d/file", "dir.d", "file", "file", "", false},
      {"/a.tar.gz", "", "a.tar.gz", "a", ".tar.gz", true},
      {R"(C:\bin\app.exe)", R"(C:\bin)", "app.exe", "app", ".exe", true},
      {"a/b/", "a", "", "", "", false},
      {".rc", "", ".rc", "", ".rc", false},
      {"", "", "", "", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::tuple(IO_dirname(c.path), IO_basename(c.path), IO_stem(c.path), IO_extension(c.path),
                         IO_is_absolute(c.path)),
              std::tuple(c.directory, c.base, c.stem, c.extension, c.absolute))
        << c.path;
  }
  EXPECT_EQ(IO_stem(std::string(70, 'x')).size(), 64U);
}

TEST_F(Paths, KeepOrReplaceTheirExtension) {
  ASSERT_TRUE(path.assign("d.x/name"));
  // The path is carried from row to row: the second finds .txt and keeps it, the third replaces
  // it.
  for (const auto& [extension, old, expected] : {std::tuple{"txt", OldExtension::kKeep, "d.x/name.txt"},
                                                 {"cfg", OldExtension::kKeep, "d.x/name.txt"},
                                                 {"cfg", OldExtension::kReplace, "d.x/name.cfg"}}) {
    ASSERT_EQ(IO_set_extension(gsv, &path, extension, old), kOk);
    EXPECT_EQ(path.view(), expected);
  }
}

TEST_F(Paths, AreNeverCut) {
  const std::string longest(kMaxPath, 'x');
  // The given text is five characters over the limit, but it is the normalised length that counts.
  ASSERT_EQ(IO_copy_path(gsv, "a/../" + longest, &path), kOk);
  EXPECT_FALSE(path.append("y"));
  EXPECT_EQ(path.c_str(), longest);
  // Unlike the failed append, which leaves the path as it was, this failure empties it.
  EXPECT_EQ(IO_set_extension(gsv, &path, "c", OldExtension::kKeep), msg::kPathTooLong);
  EXPECT_TRUE(path.empty());
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kPathTooLong));
}

TEST_F(Paths, TemporaryNamesCountUpAndSkipExistingFiles) {
  const TempDir dir;
  EXPECT_EQ(IO_set_tmpdir(gsv, (dir / "none").c_str()), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kTempDirectoryMissing));
  ASSERT_EQ(IO_set_tmpdir(gsv, dir.path().c_str()), kOk);
  EXPECT_EQ(IO_get_tmpdir(gsv), dir / "");

  ASSERT_EQ(IO_tmpname(gsv, &path), kOk);
  ASSERT_THAT(path.c_str(), MatchesRegex(dir / R"(t[0-9a-f]+aaa\.aaa)"));
  const std::string base(IO_basename(path));
  const std::string prefix = base.substr(0, base.size() - 7);
  // The next name in turn now exists, so the call below moves on to aac.
  dir.write(prefix + "aab.aaa", "");
  ASSERT_EQ(IO_tmpname_in(gsv, "", &path), kOk);
  EXPECT_EQ(path.view(), dir / (prefix + "aac.aaa"));
  ASSERT_EQ(IO_tmpname_beside(gsv, "some/file", &path), kOk);
  EXPECT_EQ(path.view(), "some/" + prefix + "aad.aaa");

  // Three letters give 26 * 26 * 26 = 17576 codes. aad was the fourth, so 17573 more names go
  // through zzz and back to aaa, which moves the extension on to aab.
  for (int made = 4; made <= 17576; ++made)
    ASSERT_EQ(IO_tmpname_in(gsv, "some", &path), kOk);
  EXPECT_EQ(path.view(), "some/" + prefix + "aaa.aab");
}

TEST_F(Paths, InstancesOfOneProcessMakeDifferentTemporaryNames) {
  TestState other;
  PathBuffer other_path;
  ASSERT_EQ(IO_tmpname(gsv, &path), kOk);
  ASSERT_EQ(IO_tmpname(other.gsv(), &other_path), kOk);
  EXPECT_NE(IO_basename(path), IO_basename(other_path));
}

TEST_F(Paths, TemporaryCodesAreOrderedOnARing) {
  // A leading dot and the case are ignored. uaa lies 20 * 26 * 26 = 13520 steps after aaa and
  // still counts as later, but uab, one step further, counts as earlier. The step from zzz to aaa
  // goes forward.
  for (const auto& [a, b, order] : {std::tuple{"abc", ".ABC", 0},
                                    {"aaa", "aab", -1},
                                    {"aab", "aaa", 1},
                                    {"aaa", "uaa", -1},
                                    {"aaa", "uab", 1},
                                    {"zzz", "aaa", -1}}) {
    EXPECT_EQ(IO_tmpcode_cmp(gsv->language.ToupperTable, a, b), order) << a << " " << b;
  }
}

}  // namespace
}  // namespace zum::test
