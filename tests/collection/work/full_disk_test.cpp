// A disk that fills up under work is no damage: the collection stays up with all that it has committed, what the
// failed work wrote is removed, and the work is done once, by the first step that finds room again. Each round also
// kills a process while the disk is full.
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <set>

#include "work_fixture.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

constexpr int kCommittedDocuments = 1000;
constexpr int kDocumentsPerRound = 1000;
constexpr int kWordsPerDocument = 1000;
/// More than must stay free by default, and less than a batch of new documents needs.
constexpr std::uint64_t kLeftKb = 1400;
constexpr int kRounds = 2;
constexpr int kFullRounds = 5;
/// Of the writes of a process that is killed in the middle of its work, the one before which it dies, by round.
constexpr std::array kFatalWrites = {40, 3, 400, 12, 1500};

/// Where a disk of its own cannot be mounted: no new word index fits into the collection's parts directory, so that a
/// partition in the making has written its document table when it fails. The work and log files still fit, as they do
/// on a disk that has a little room left.
class NoRoomForPartitions final : platform::FaultInjector {
 public:
  explicit NoRoomForPartitions(std::string parts) : parts_(std::move(parts) + '/') {
    platform::seam.injector.store(this, std::memory_order_release);
  }
  ~NoRoomForPartitions() { platform::seam.injector.store(nullptr, std::memory_order_release); }
  NoRoomForPartitions(const NoRoomForPartitions&) = delete;
  NoRoomForPartitions& operator=(const NoRoomForPartitions&) = delete;

 private:
  int before(Operation operation, const char* path) override {
    const bool new_part = operation == Operation::kOpen && path != nullptr &&
                          std::string_view(path).starts_with(parts_) &&
                          std::string_view(path).find(".did") != std::string_view::npos && !fs::exists(path);
    return new_part ? ENOSPC : 0;
  }

  std::string parts_;
};

/// Mounts a small file system at `where` in a mount namespace of the process's own, which takes the file system with it
/// however the process ends. Whether it could.
bool MountOwnDisk(const std::string& where) {
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return false;
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", where.c_str(), "tmpfs", 0, "size=64m") == 0;
}

/// A small file system of its own where the test may mount one, else the seam above.
class SmallDisk {
 public:
  explicit SmallDisk(std::string where) : where_(std::move(where)) {
    fs::create_directories(where_);
    mounted_ = MountOwnDisk(where_);
  }
  ~SmallDisk() {
    std::error_code ignored;
    fs::remove_all(where_ + "/c", ignored);
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool real() const { return mounted_; }

  /// Leaves `left_kb` free.
  void fill(std::uint64_t left_kb = kLeftKb) {
    if (!mounted_) {
      seam_.emplace(where_ + "/c/parts");
      return;
    }
    struct statvfs status {};
    ASSERT_EQ(statvfs(where_.c_str(), &status), 0);
    const std::uint64_t free_kb = std::uint64_t{status.f_bavail} * status.f_frsize / 1024;
    ASSERT_GT(free_kb, left_kb);
    std::FILE* filler = std::fopen((where_ + "/filler").c_str(), "w");
    ASSERT_NE(filler, nullptr);
    const std::vector<char> block(1024, 'x');
    for (std::uint64_t kb = 0; kb < free_kb - left_kb; ++kb)
      std::fwrite(block.data(), 1, block.size(), filler);
    std::fclose(filler);
  }

  void make_room() {
    seam_.reset();
    fs::remove(where_ + "/filler");
  }

 private:
  std::string where_;
  bool mounted_ = false;
  std::optional<NoRoomForPartitions> seam_;
};

/// What a child process tells by its exit code.
enum Outcome : int {
  kSound = 0,
  kNotRefused = 10,  ///< The submission run at once answered success.
  kNotTried = 11,    ///< The work was refused without being tried, so the test proves little.
  kNotUp = 12,       ///< The collection left service.
  kLostDocuments = 13,
};

/// The keys of all hits, sorted, with no maximum; none unless the search answers `ZUM_OK`, which a child process can
/// tell only by what it finds.
Texts AllFound(ZumSession session, ZumCollection collection, const char* query) {
  const TestSearch search(session, query, [&](ZumSearchNewArgs& args) {
    args.collection_count = 1;
    args.collections = &collection;
    args.maximum = ZUM_NO_LIMIT;
  });
  EXPECT_EQ(search.status(), ZUM_OK);
  if (search.status() != ZUM_OK) return {};
  Texts keys = search.keys();
  std::sort(keys.begin(), keys.end());
  return keys;
}

class FullDisk : public ::testing::Test {
 protected:
  /// The texts have many words of their own, so that a batch of them needs more room than is left.
  /// A document's own word is its `version` and its number.
  Texts write_documents(int first, int count, char version = 'u') {
    Texts keys;
    std::uniform_int_distribution<int> word(0, 40000);
    for (int i = first; i < first + count; ++i) {
      std::string text = "common " + std::string(1, version) + std::to_string(i);
      for (int w = 0; w < kWordsPerDocument; ++w)
        text += " w" + std::to_string(word(random_));
      keys.push_back(dir.write("t/d" + std::to_string(i), text));
    }
    return keys;
  }

  static TestCollection Open(const TestSession& session, const TempDir& dir) {
    return {session, dir, "disk/c", [](ZumCollectionOpenArgs& args) { args.service_mode = ZUM_SERVICE_ALL; }};
  }

  /// The names in the parts directory.
  std::set<std::string> parts() const {
    std::set<std::string> names;
    for (const fs::path& file : fs::directory_iterator(dir / "disk/c/parts"))
      names.insert(file.filename());
    return names;
  }

  /// Runs `body` in a child process, and returns its exit code, or -1 when it died of a signal.
  static int InChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) {
      const int outcome = body();
      std::_Exit(outcome);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  /// Gives the outcome, and prints the session's complaints unless it is sound.
  static int Told(const TestSession& session, int outcome) {
    if (outcome != kSound) std::fputs(session.complaints().c_str(), stderr);
    return outcome;
  }

  /// Whether the collection is up and finds the committed documents, each once.
  static int Whole(const TestSession& session, const TestCollection& collection, const Texts& committed) {
    if (InfoOf(collection)->state != ZUM_STATE_UP) return Told(session, kNotUp);
    return Told(session, AllFound(session, collection, "common") == committed ? kSound : kLostDocuments);
  }

  /// In a process of its own while the disk is full: the state of the collection, and what it finds.
  int expect_whole_while_full(const Texts& committed, bool threads) const {
    return InChild([&] {
      const TestSession session(threads);
      const TestCollection collection = Open(session, dir);
      session.settle();
      return Whole(session, collection, committed);
    });
  }

  /// In a process of its own while the disk is full: a run-at-once submission of `kind` must answer that the disk is
  /// full once its work has been tried, and leave the collection up with every committed document found.
  int expect_refused_for_room(std::uint32_t kind, const Texts& items, const Texts& committed, bool threads) const {
    return InChild([&] {
      const TestSession session(threads);
      const TestCollection collection = Open(session, dir);
      if (collection.submit(kind, items) != ZUM_ERROR_DISK_FULL) return Told(session, kNotRefused);
      if (!session.reported("E3-0024")) return Told(session, kNotTried);
      return Whole(session, collection, committed);
    });
  }

  /// A process that dies at its `fatal`-th write while it works on the full disk leaves the collection whole and
  /// nothing of its own in parts/.
  void expect_a_kill_leaves_it_whole(int fatal, const Texts& committed, bool threads) const {
    const std::set<std::string> before = parts();
    const int killed = InChild([&] {
      const TestSession session;
      const TestCollection collection = Open(session, dir);
      const ScopedFault fault({Operation::kWrite}, fatal, FaultAction::kDie);
      session.settle();
      return kSound;
    });
    EXPECT_THAT(killed, ::testing::AnyOf(kSound, kDiedAtFault));
    EXPECT_EQ(expect_whole_while_full(committed, threads), kSound);
    EXPECT_EQ(parts(), before) << "what the killed process wrote is left";
  }

  TempDir dir;
  SmallDisk disk{dir / "disk"};
  std::mt19937 random_{7};
};

TEST_F(FullDisk, CommittedDocumentsStayFoundAndTheWorkIsDoneOnceWhenRoomReturns) {
  if (!disk.real())
    std::fprintf(stderr, "No file system of its own here: the parts directory refuses new word indexes\n");
  Texts committed = write_documents(0, kCommittedDocuments);
  {
    const TestSession session;
    const TestCollection collection = Open(session, dir);
    ASSERT_EQ(collection.submit(ZUM_SUBMIT_ADD, committed), ZUM_OK) << session.complaints();
  }
  std::sort(committed.begin(), committed.end());

  const int rounds = FullLoops() ? kFullRounds : kRounds;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Texts added = write_documents(kCommittedDocuments + round * kDocumentsPerRound, kDocumentsPerRound);
    const std::set<std::string> before = parts();
    disk.fill();

    // The submission is accepted, its work fails, and it says so. Every other round, the library runs its own tasks.
    const bool threads = round % 2 == 1;
    EXPECT_EQ(expect_refused_for_room(ZUM_SUBMIT_ADD, added, committed, threads), kSound);
    EXPECT_EQ(parts(), before) << "what the failed work wrote is left";

    // A process killed in the middle of the same work, while the disk is full.
    expect_a_kill_leaves_it_whole(kFatalWrites[round % kFatalWrites.size()], committed, threads);

    disk.make_room();
    {
      const TestSession session;
      const TestCollection collection = Open(session, dir);
      session.settle();
      EXPECT_EQ(InfoOf(collection)->state, ZUM_STATE_UP);
      committed.insert(committed.end(), added.begin(), added.end());
      std::sort(committed.begin(), committed.end());
      // Each document once, which a batch done twice would break.
      EXPECT_EQ(AllFound(session, collection, "common"), committed) << session.complaints();
      const std::string last = "u" + std::to_string(kCommittedDocuments + (round + 1) * kDocumentsPerRound - 1);
      EXPECT_EQ(Found(session, collection, last.c_str()), Texts{added.back()});
      EXPECT_THAT(FilesIn(dir / "disk/c/work", ".wrk"), ::testing::IsEmpty());
    }
  }
}

// An update's old versions stay found until its new ones are committed, and a squeeze that finds no room removes what
// it wrote: here a small partition is squeezed, and then a large one is not.
TEST_F(FullDisk, UpdatesAndSqueezesLeaveEveryCommittedDocumentFoundOnce) {
  constexpr int kDocuments = 1000;
  constexpr int kSmall = 20;
  Texts committed = write_documents(0, kDocuments);
  {
    const TestSession session;
    const TestCollection collection = Open(session, dir);
    for (const auto& [first, last] : {std::pair{0, kSmall}, std::pair{kSmall, kDocuments}}) {
      const Texts some(committed.begin() + first, committed.begin() + last);
      ASSERT_EQ(collection.submit(ZUM_SUBMIT_ADD, some), ZUM_OK) << session.complaints();
    }
    // What the packing of the new partitions replaced is removed while there is room.
    ASSERT_EQ(Optimize(session, collection, ZUM_OPTIMIZE_CLEAN), ZUM_OK) << session.complaints();
  }
  const Texts deleted = {committed.front(), committed.back()};
  committed = Texts(committed.begin() + 1, committed.end() - 1);
  std::sort(committed.begin(), committed.end());
  const std::set<std::string> before = parts();
  // Room for the small partition's squeeze.
  disk.fill(4 * kLeftKb);

  EXPECT_EQ(InChild([&] {
              const TestSession session;
              const TestCollection collection = Open(session, dir);
              if (collection.submit(ZUM_SUBMIT_DELETE, deleted) != ZUM_OK) return Told(session, kNotUp);
              MovedClock clock;
              clock.advance_seconds(collection.record()->mode->maintenance_interval + 1);
              if (Optimize(session, collection, ZUM_OPTIMIZE_SQUEEZE) == ZUM_OK) return Told(session, kNotRefused);
              if (!session.reported("E3-0457")) return Told(session, kNotTried);
              return Whole(session, collection, committed);
            }),
            kSound);
  EXPECT_EQ(parts(), before) << "what the failed squeeze wrote is left";

  const Texts updated = write_documents(1, kDocuments - 2, 'v');
  for (const bool threads : {false, true}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(expect_refused_for_room(ZUM_SUBMIT_UPDATE, updated, committed, threads), kSound);
    EXPECT_EQ(parts(), before) << "what the failed update wrote is left";
    EXPECT_EQ(expect_whole_while_full(committed, threads), kSound);

    // A process killed in the middle of the same work, while the disk is full.
    expect_a_kill_leaves_it_whole(kFatalWrites[threads ? 1 : 0], committed, threads);
  }

  disk.make_room();
  const TestSession session;
  const TestCollection collection = Open(session, dir);
  session.settle();
  EXPECT_EQ(InfoOf(collection)->state, ZUM_STATE_UP);
  // Each document once, in its new version.
  EXPECT_EQ(AllFound(session, collection, "common"), committed) << session.complaints();
  const std::string last = std::to_string(kDocuments - 2);
  EXPECT_EQ(Found(session, collection, ("v" + last).c_str()), Texts{updated.back()});
  EXPECT_THAT(Found(session, collection, ("u" + last).c_str()), ::testing::IsEmpty());
  EXPECT_THAT(FilesIn(dir / "disk/c/work", ".wrk"), ::testing::IsEmpty());
}

// A commit that finds no room for the new partition list gives its work back as a build does: nothing is installed,
// the partition that the work built is removed, and the next run does the work, without waiting for a disk check. Where
// the policy never checks the disk, the next run checks it all the same.
TEST(FullDiskAtCommit, GivesTheWorkBackAndDoesItOnceThereIsRoom) {
  for (const std::uint32_t interval : {std::uint32_t{300}, kNeverDue}) {
    SCOPED_TRACE(interval);
    const TempDir dir;
    const TestSession session;
    const TestCollection collection(session, dir);
    collection.record()->mode->disk_free_interval = interval;
    const Texts committed = collection.add({"red fox"});
    const auto parts = [&] { return FilesIn(dir / "c/parts", ".ddd"); };
    const Texts before = parts();
    const std::string wolf = dir.write("wolf.txt", "grey wolf");
    {
      const ScopedFault no_room({Operation::kOpen}, 1, FaultAction::kFailFromThen, ENOSPC, dir / "c/pdd/temp.pdd");
      EXPECT_EQ(collection.submit(ZUM_SUBMIT_ADD, {wolf}), ZUM_ERROR_DISK_FULL) << session.complaints();
      EXPECT_TRUE(no_room.struck());
    }
    EXPECT_EQ(InfoOf(collection)->state, ZUM_STATE_UP);
    EXPECT_EQ(Found(session, collection, "fox"), committed);
    EXPECT_THAT(Found(session, collection, "wolf"), ::testing::IsEmpty());
    EXPECT_EQ(parts(), before) << "what the failed work wrote is left";

    const std::int64_t slept = platform::seam.slept_ms;
    const std::string owl = dir.write("owl.txt", "white owl");
    EXPECT_EQ(collection.submit(ZUM_SUBMIT_ADD, {owl}), ZUM_OK) << session.complaints();
    EXPECT_EQ(platform::seam.slept_ms, slept) << "the work waited";
    EXPECT_EQ(Found(session, collection, "wolf"), Texts{wolf});
    EXPECT_EQ(Found(session, collection, "owl"), Texts{owl});
    EXPECT_EQ(Found(session, collection, "fox"), committed);
  }
}

}  // namespace
}  // namespace zum::test
