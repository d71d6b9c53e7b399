#include "storage/files/file_system.h"

#include <filesystem>

#include <gmock/gmock.h>

#include "core/dates/clock.h"
#include "core/runtime/services.h"
#include "messages/files.h"
#include "storage/files/directory.h"
#include "storage/files/plain_io.h"
#include "storage/files/revisions.h"
#include "storage/paths/path.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

class Files : public testing::Test {
 protected:
  void make(std::initializer_list<const char*> names) {
    for (const char* name : names)
      dir.write(name, name);
  }

  std::string listing(const char* pattern) {
    std::string names;
    EXPECT_EQ(IO_walkdir(gsv, root, pattern,
                         [&](const char* path) {
                           names.append(IO_basename(path)).append(" ");
                           return 0;
                         }),
              0);
    return names;
  }

  std::string read_through(ChannelHandle handle) {
    std::string bytes(64, '\0');
    bytes.resize(std::max(IO_read(gsv, handle, bytes.data(), 64), 0));
    return bytes;
  }

  std::string read_anew(const std::string& path, OpenMode mode) {
    const ChannelHandle handle = IO_open(gsv, path.c_str(), mode);
    std::string bytes = read_through(handle);
    IO_close(gsv, handle);
    return bytes;
  }

  TempDir dir;
  const char* root = dir.path().c_str();
  TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(Files, ScansMatchOnlyStarAndQuestionMark) {
  make({"b.txt", "a.txt", "A.TXT", "plain", "[ab].txt", "sub/x"});
  EXPECT_EQ(listing(nullptr), "A.TXT [ab].txt a.txt b.txt plain sub ");
  EXPECT_EQ(listing("?.txt"), "a.txt b.txt ");
  EXPECT_EQ(listing("[ab].txt"), "[ab].txt ");
  EXPECT_EQ(listing("*a*t*"), "[ab].txt a.txt ");
  EXPECT_EQ(listing(""), "");

  EXPECT_EQ(IO_walkdir(gsv, root, "*", [](const char*) { return -1; }), kEnd);
  EXPECT_EQ(IO_walkdir(gsv, root, "*", [](const char*) { return -7; }), kFailed);
  EXPECT_EQ(IO_walkdir(gsv, (dir / "plain").c_str(), "*", [](const char*) { return 0; }), kFailed);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kDirectoryNotScanned));
  EXPECT_TRUE(IO_exists_exact((dir / "a.txt").c_str()));
  EXPECT_FALSE(IO_exists_exact((dir / "a.TXT").c_str()));
}

TEST_F(Files, RemovalPassesOverDirectoriesUnlessRecursive) {
  make({"a.tmp", "b.tmp/inner", "c.dat", "d.dat", "e.log"});
  EXPECT_EQ(IO_rm(gsv, (dir / "*.tmp").c_str()), kOk);
  EXPECT_EQ(listing("*"), "b.tmp c.dat d.dat e.log ");
  EXPECT_EQ(IO_rm_matching(gsv, root, "*/[ce].dat"), kOk);
  EXPECT_EQ(listing("*"), "b.tmp d.dat e.log ");
  EXPECT_EQ(IO_rm_all(gsv, root), kOk);
  EXPECT_EQ(listing("*"), "b.tmp ");
  EXPECT_EQ(IO_rm(gsv, (dir / "b.tmp/").c_str(), Remove::kRecursive), kOk);
  EXPECT_EQ(listing("*"), "");
}

TEST_F(Files, RemovalStaysInsideItsTree) {
  make({"keep/file", "tree/*/file", R"(tree/..\keep/file)", "keep:file", "star*/file", "stars/file"});
  fs::create_directory_symlink(dir / "keep", dir / "tree/link");
  fs::create_symlink(dir / "nowhere", dir / "tree/dangling");
  const std::string paths[] = {dir / "tree", dir / "keep:file"};
  EXPECT_EQ(IO_rm(gsv, std::array{paths[0].c_str(), paths[1].c_str()}, Remove::kRecursive), kOk);
  EXPECT_EQ(listing("*"), "keep star* stars ");
  EXPECT_TRUE(dir.has("keep/file"));
}

TEST_F(Files, RemovalGoesOnAfterAFailureAndTellsOfIt) {
  for (const bool quiet : {false, true}) {
    make({"tree/a", "tree/b"});
    const ScopedFault fault({Operation::kRemove}, 1);
    EXPECT_EQ(IO_rm(gsv, (dir / "tree").c_str(), quiet ? Remove::kRecursive | Remove::kQuiet : Remove::kRecursive),
              kFailed);
    EXPECT_TRUE(dir.has("tree/a") && !dir.has("tree/b"));
    EXPECT_EQ(state.take_codes().size(), quiet ? 1U : 3U);
  }
}

TEST_F(Files, AMissingFileIsAnErrorOnlyWhenItMustExist) {
  EXPECT_EQ(IO_unlink(gsv, (dir / "none").c_str()), kOk);
  EXPECT_EQ(IO_unlink(gsv, (dir / "none").c_str(), IfMissing::kFail), msg::kFileToRemoveMissing);
  EXPECT_EQ(IO_unlink(gsv, root), msg::kFileNotRemoved);
  EXPECT_EQ(state.take_codes().size(), 2U);
}

TEST_F(Files, AFailedRenameLosesNeitherFile) {
  const std::string from = dir.write("from", "new");
  const std::string to = dir.write("to", "old");
  EXPECT_EQ(IO_rename(gsv, (dir / "none").c_str(), to.c_str()), msg::kFileNotRenamed);
  {
    const ScopedFault fault({Operation::kRename}, 1);
    EXPECT_EQ(IO_rename(gsv, from.c_str(), to.c_str()), msg::kFileNotRenamed);
  }
  EXPECT_EQ(IO_rename(gsv, to.c_str(), to.c_str()), kOk);
  EXPECT_EQ(dir.read("from") + dir.read("to"), "newold");
  EXPECT_EQ(state.take_codes().size(), 2U);
}

TEST_F(Files, ANameLeadsToItsNewFileWhileTheOldOneIsOpen) {
  IO_keep_open(gsv, true);
  const OpenMode shared = OpenMode::kRead | OpenMode::kCached;
  const std::string to = dir.write("to", "first");
  const ChannelHandle first = IO_open(gsv, to.c_str(), shared);
  ASSERT_TRUE(IO_file_exists(gsv, to.c_str()));

  ASSERT_EQ(IO_rename(gsv, dir.write("from", "second").c_str(), to.c_str()), kOk);
  EXPECT_EQ(read_anew(to, OpenMode::kRead), "second");
  EXPECT_EQ(read_anew(to, shared), "second");
  EXPECT_EQ(read_through(first), "first");
  IO_close(gsv, first);

  ASSERT_TRUE(IO_file_exists(gsv, to.c_str()));
  ASSERT_EQ(IO_unlink(gsv, to.c_str()), kOk);
  EXPECT_FALSE(IO_file_exists(gsv, to.c_str()));
}

TEST_F(Files, DriversWriteAndReadThroughTheirTable) {
  const DriverFileRoutines& files = gsv->file_services->files;
  for (const OpenMode mode : {OpenMode::kCreate, OpenMode::kCreate | OpenMode::kCached}) {
    const ChannelHandle handle = files.open(gsv, (dir / "file").c_str(), ToNumber(mode));
    EXPECT_EQ(files.write(gsv, handle, "abc", 3) + files.write(gsv, handle, "def", 3), 6);
    EXPECT_EQ(files.size(gsv, handle), 6);
    EXPECT_EQ(files.seek(gsv, handle, -4, ToNumber(SeekOrigin::kFileEnd)), 2);
    EXPECT_EQ(read_through(handle), "cdef");
    EXPECT_EQ(files.flush(gsv, handle), kOk);
    EXPECT_EQ(files.close(gsv, handle), kOk);
    EXPECT_EQ(dir.read("file"), "abcdef");
  }
}

TEST_F(Files, FilesAndDirectoriesAreMadeUnderTheTasksMask) {
  gsv->locals->file_mask = 077;
  ASSERT_EQ(IO_close(gsv, IO_open(gsv, (dir / "file").c_str(), OpenMode::kCreate | OpenMode::kCached)), kOk);
  EXPECT_EQ(fs::status(dir / "file").permissions(), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(IO_mkdir(gsv, (dir / "sub").c_str()), kOk);
  EXPECT_EQ(fs::status(dir / "sub").permissions(), fs::perms::owner_all);
  EXPECT_EQ(IO_mkdir(gsv, (dir / "sub").c_str()), msg::kDirectoryNotMade);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kDirectoryNotMade));
}

TEST_F(Files, TellTheirTimeAndTheRoomLeft) {
  DATE changed = 0;
  ASSERT_EQ(IO_file_time(gsv, dir.write("file", "").c_str(), &changed), kOk);
  EXPECT_NEAR(changed, DT_now(gsv), 600);
  EXPECT_EQ(IO_file_time(gsv, (dir / "none").c_str(), &changed), kFailed);
  EXPECT_EQ(changed, 0U);

  std::int32_t free_kb = 0;
  ASSERT_EQ(IO_disk_free(gsv, (dir / "not/made/yet").c_str(), &free_kb), kOk);
  const double expected = std::min<double>(fs::space(root).available / 1024, INT32_MAX);
  EXPECT_NEAR(free_kb, expected, expected / 4);
}

TEST_F(Files, RevisionNumbersLieOnARing) {
  const struct {
    std::vector<const char*> files;
    const char* current;
    const char* next;
  } cases[] = {
      {{"notdigit.pdd", "00000009.ddd"}, nullptr, "00000000.pdd"},
      {{"00000007.pdd", "00000012.pdd"}, "00000012.pdd", "00000013.pdd"},
      {{"99999998.pdd", "00000003.pdd"}, "00000003.pdd", "00000004.pdd"},
      {{"99999999.pdd"}, "99999999.pdd", "00000000.pdd"},
      {{"00000001.PDD"}, "00000001.PDD", "00000002.pdd"},
  };
  for (const auto& c : cases) {
    const TempDir revisions;
    for (const char* name : c.files)
      revisions.write(name, "");
    PathBuffer path;
    ASSERT_EQ(UTL_rev_current(gsv, revisions.path().c_str(), "????????.pdd", "pdd", &path), kOk);
    EXPECT_EQ(path.view(), c.current != nullptr ? revisions / c.current : "");
    EXPECT_EQ(UTL_rev_missing(path), c.current == nullptr);
    ASSERT_EQ(UTL_rev_next(gsv, revisions.path().c_str(), "????????.pdd", "pdd", &path), kOk);
    EXPECT_EQ(path.view(), revisions / c.next);
  }
}

TEST_F(Files, AStoppedScanDoesNotPassForAnEmptyDirectory) {
  make({"00000007.pdd"});
  gsv->YieldFnc = [](void*, int) -> std::int16_t { return 1; };
  EXPECT_EQ(UTL_rev_next_number(gsv, root, "????????.pdd"), kRevisionScanFailed);
  EXPECT_EQ(IO_rm_all(gsv, root), kFailed);
  EXPECT_EQ(IO_sleep(gsv, 60'000'000), 0);
  gsv->YieldFnc = nullptr;
  EXPECT_THAT(state.take_codes(), testing::Not(IsEmpty()));
}

}  // namespace
}  // namespace zum::test
