// Processes and instances that share a collection through its files and locks alone.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/fault_seam.h"
#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/search_fixture.h"

namespace zum::test {
namespace {

constexpr int kWriters = 2;
constexpr int kSubmits = 12;
constexpr int kKeysPerSubmit = 4;
/// That of the installation's policy.
constexpr int kWorkInterval = 30;

/// The files of one writer's submissions, which every other process can read.
std::vector<std::vector<std::string>> WriteDocuments(const TempDir& dir, int writer) {
  std::vector<std::vector<std::string>> submissions(kSubmits);
  for (int i = 0; i < kSubmits; ++i) {
    for (int k = 0; k < kKeysPerSubmit; ++k) {
      const std::string name = std::to_string(writer) + "-" + std::to_string(i) + "-" + std::to_string(k);
      submissions[i].push_back(dir.write("docs/" + name + ".txt", "shared words of " + name));
    }
  }
  return submissions;
}

/// Runs in a process of its own, which ends with the number of submissions that failed.
[[noreturn]] void Write(const TempDir& dir, const std::vector<std::vector<std::string>>& submissions) {
  int failed = kSubmits;
  try {
    const TestSession session;
    const TestCollection collection(session, dir);
    failed = 0;
    for (const std::vector<std::string>& keys : submissions)
      failed += collection.submit(ZUM_SUBMIT_ADD, keys) == ZUM_OK ? 0 : 1;
  } catch (...) {
  }
  _exit(failed);
}

TEST(Processes, TwoWritersAndAReaderSeeEveryKeyExactlyOnce) {
  const TempDir dir;
  {
    const TestSession session;
    const TestCollection created(session, dir);
  }
  std::vector<std::string> all;
  std::vector<pid_t> writers;
  for (int writer = 0; writer < kWriters; ++writer) {
    const auto submissions = WriteDocuments(dir, writer);
    for (const auto& keys : submissions)
      all.insert(all.end(), keys.begin(), keys.end());
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) Write(dir, submissions);
    writers.push_back(pid);
  }

  // Without a service of its own, an open collection sees the writers' commits only at its next refresh, which is
  // due every work_interval seconds. So the reader opens it anew for each look.
  const TestSession session;
  const auto look = [&] {
    TestCollection reader(session, dir, "c", [](ZumCollectionOpenArgs& args) { args.service_mode = 0; });
    EXPECT_EQ(reader.open_status(), ZUM_OK) << session.complaints();
    std::vector<std::string> keys = TestSearch(session, "shared").keys();
    reader.close();
    std::sort(keys.begin(), keys.end());
    return keys;
  };
  std::size_t seen = 0;
  for (std::size_t running = writers.size(); running > 0;) {
    const std::vector<std::string> keys = look();
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    EXPECT_GE(keys.size(), seen);
    seen = keys.size();
    EXPECT_FALSE(dir.has("c/collectn.stp")) << dir.read("c/collectn.stp");
    int status = 0;
    if (waitpid(-1, &status, WNOHANG) <= 0) continue;
    --running;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  std::sort(all.begin(), all.end());
  EXPECT_EQ(look(), all);
  EXPECT_FALSE(dir.has("c/collectn.stp"));
  EXPECT_THAT(dir.read("c/trans/data.trn"), ::testing::Not(::testing::HasSubstr("START")));
  EXPECT_EQ(session.complaints(), "");
}

/// What went wrong in a child, which ends with it.
enum Fault : int { kNone, kSubmissionFailed, kOwnNotFound, kSleptAnInterval, kDuplicate, kNotUp, kCrashed };

class Crowd : public ::testing::TestWithParam<bool> {
 protected:
  static constexpr int kCrowdWriters = 4;
  static constexpr int kCrowdSubmits = 5;

  /// Each key's file holds a word of its own.
  static std::string Word(int writer, int submit, int key) {
    return std::string("own") + static_cast<char>('b' + writer) + static_cast<char>('b' + submit) +
           static_cast<char>('b' + key);
  }

  /// Each of its submissions runs at once, and is done when it returns: its documents are found, once. It never sleeps
  /// as long as the collection's work_interval, the most that a wait for another's batch may last.
  [[noreturn]] void write(const std::vector<std::vector<std::string>>& submissions, int writer) const {
    Fault fault = kCrashed;
    try {
      const TestSession session(GetParam());
      const TestCollection collection(session, dir, "c",
                                      [](ZumCollectionOpenArgs& args) { args.service_mode = ZUM_SERVICE_ALL; });
      fault = kNone;
      for (int i = 0; i < kCrowdSubmits && fault == kNone; ++i) {
        const std::int64_t slept = platform::seam.slept_ms;
        // An update of keys that are new adds them, as an addition does, but it holds back the others' maintenance.
        const std::uint32_t kind = i % 2 == 0 ? ZUM_SUBMIT_ADD : ZUM_SUBMIT_UPDATE;
        if (collection.submit(kind, submissions[i]) != ZUM_OK) fault = kSubmissionFailed;
        if (platform::seam.slept_ms - slept >= kWorkInterval * 1000) fault = kSleptAnInterval;
        for (int k = 0; k < kKeysPerSubmit && fault == kNone; ++k) {
          if (TestSearch(session, Word(writer, i, k).c_str()).keys() != std::vector{submissions[i][k]}) {
            fault = kOwnNotFound;
          }
        }
      }
      if (fault == kNone && !session.complaints().empty()) fault = kSubmissionFailed;
    } catch (...) {
    }
    _exit(fault);
  }

  /// Looks again and again until the writers are done: no key twice, and the collection up.
  [[noreturn]] void search() const {
    Fault fault = kCrashed;
    try {
      const TestSession session;
      fault = kNone;
      while (fault == kNone && !dir.has("done")) {
        TestCollection reader(session, dir, "c", [](ZumCollectionOpenArgs& args) { args.service_mode = 0; });
        std::vector<std::string> keys = TestSearch(session, "shared").keys();
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) fault = kDuplicate;
        if (reader.open_status() != ZUM_OK || InfoOf(reader)->state != ZUM_STATE_UP || dir.has("c/collectn.stp")) {
          fault = kNotUp;
        }
        reader.close();
      }
    } catch (...) {
    }
    _exit(fault);
  }

  const TempDir dir;
};

TEST_P(Crowd, FourWritersAreEachDoneWhenTheirSubmissionsReturnAndTwoSearchersSeeEveryKeyOnce) {
  {
    const TestSession session;
    const TestCollection created(session, dir);
  }
  std::vector<pid_t> searchers;
  for (int i = 0; i < 2; ++i) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) search();
    searchers.push_back(pid);
  }
  std::vector<std::string> all;
  std::vector<pid_t> writers;
  for (int writer = 0; writer < kCrowdWriters; ++writer) {
    std::vector<std::vector<std::string>> submissions(kCrowdSubmits);
    for (int i = 0; i < kCrowdSubmits; ++i) {
      for (int k = 0; k < kKeysPerSubmit; ++k) {
        const std::string name = std::to_string(writer) + "-" + std::to_string(i) + "-" + std::to_string(k);
        submissions[i].push_back(dir.write("docs/" + name + ".txt", "shared " + Word(writer, i, k)));
      }
      all.insert(all.end(), submissions[i].begin(), submissions[i].end());
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) write(submissions, writer);
    writers.push_back(pid);
  }
  const auto fault_of = [](pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : kCrashed;
  };
  for (const pid_t writer : writers)
    EXPECT_EQ(fault_of(writer), kNone) << "writer " << writer;
  dir.write("done", "");
  for (const pid_t searcher : searchers)
    EXPECT_EQ(fault_of(searcher), kNone) << "searcher " << searcher;

  const TestSession session;
  const TestCollection reader(session, dir, "c", [](ZumCollectionOpenArgs& args) { args.service_mode = 0; });
  std::vector<std::string> keys = TestSearch(session, "shared").keys();
  std::sort(keys.begin(), keys.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(keys, all);
  EXPECT_THAT(dir.read("c/trans/data.trn"), ::testing::Not(::testing::HasSubstr("START")));
  EXPECT_EQ(session.complaints(), "");
}

INSTANTIATE_TEST_SUITE_P(, Crowd, ::testing::Bool(), [](const auto& run) { return run.param ? "Threads" : "Single"; });

/// Processes released at one moment onto a collection that none of them has seen yet.
class Creators : public ::testing::Test {
 protected:
  static constexpr int kCreators = 8;
  static constexpr int kSearchers = 4;
  static constexpr int kSampleRounds = 4;
  static constexpr int kFullRounds = 60;

  static std::string OwnWord(int creator, int key) { return "own" + Letters(creator * kKeysPerSubmit + key); }

  /// Opens the collection, creating it or taking the one that another made, and has its own documents indexed: each
  /// found, once, and nothing reported.
  [[noreturn]] static void create(const TempDir& dir, const std::vector<std::string>& keys, int creator, int gate) {
    Fault fault = kCrashed;
    try {
      char go = 0;
      static_cast<void>(read(gate, &go, 1));
      const TestSession session;
      const TestCollection collection(session, dir, "c",
                                      [](ZumCollectionOpenArgs& args) { args.service_mode = ZUM_SERVICE_ALL; });
      fault = collection.open_status() == ZUM_OK ? kNone : kNotUp;
      if (fault == kNone && collection.submit(ZUM_SUBMIT_UPDATE, keys) != ZUM_OK) fault = kSubmissionFailed;
      for (std::size_t k = 0; k < keys.size() && fault == kNone; ++k) {
        if (TestSearch(session, OwnWord(creator, static_cast<int>(k)).c_str()).keys() != std::vector{keys[k]}) {
          fault = kOwnNotFound;
        }
      }
      if (fault == kNone && !session.complaints().empty()) fault = kSubmissionFailed;
    } catch (...) {
    }
    _exit(fault);
  }

  /// Opens the collection without creating it: it is missing still, or it opens, but it is never half made.
  [[noreturn]] static void look(const TempDir& dir, int gate) {
    Fault fault = kCrashed;
    try {
      char go = 0;
      static_cast<void>(read(gate, &go, 1));
      const TestSession session;
      const TestCollection reader(session, dir, "c", [](ZumCollectionOpenArgs& args) {
        args.create = ZUM_NO;
        args.service_mode = 0;
      });
      const std::string complaints = session.complaints();
      const bool missing = reader.open_status() == ZUM_ERROR && complaints.find("E3-0007") != std::string::npos &&
                           std::count(complaints.begin(), complaints.end(), '\n') == 1;
      fault = reader.open_status() == ZUM_OK || missing ? kNone : kNotUp;
    } catch (...) {
    }
    _exit(fault);
  }
};

TEST_F(Creators, EachMakesTheNewCollectionOrOpensTheOneAnotherMadeAndFindsItsDocumentsOnceAndNoneSeesItHalfMade) {
  const int rounds = FullLoops() ? kFullRounds : kSampleRounds;
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    const TempDir dir;
    std::vector<std::string> all;
    std::vector<std::vector<std::string>> keys(kCreators);
    for (int creator = 0; creator < kCreators; ++creator) {
      for (int k = 0; k < kKeysPerSubmit; ++k) {
        const std::string name = std::to_string(creator) + "-" + std::to_string(k);
        keys[creator].push_back(dir.write("docs/" + name + ".txt", "shared " + OwnWord(creator, k)));
      }
      all.insert(all.end(), keys[creator].begin(), keys[creator].end());
    }
    // Each waits for the end of the pipe, which comes to all of them at once when it is closed.
    std::array<int, 2> gate{};
    ASSERT_EQ(pipe(gate.data()), 0);
    std::vector<pid_t> creators;
    for (int creator = 0; creator < kCreators; ++creator) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(gate[1]);
        create(dir, keys[creator], creator, gate[0]);
      }
      creators.push_back(pid);
    }
    for (int searcher = 0; searcher < kSearchers; ++searcher) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        close(gate[1]);
        look(dir, gate[0]);
      }
      creators.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);
    for (const pid_t pid : creators) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : kCrashed, kNone) << "round " << round << ", pid " << pid;
    }

    const TestSession session;
    const TestCollection reader(session, dir, "c", [](ZumCollectionOpenArgs& args) { args.service_mode = 0; });
    EXPECT_EQ(reader.open_status(), ZUM_OK);
    std::vector<std::string> found = TestSearch(session, "shared").keys();
    std::sort(found.begin(), found.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(found, all) << "round " << round;
    EXPECT_EQ(InfoOf(reader)->state, ZUM_STATE_UP);
    EXPECT_EQ(session.complaints(), "");
    // No directory that was being made is left beside the collection's own.
    std::set<std::string> directories;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "c")) {
      if (entry.is_directory()) directories.insert(entry.path().filename());
    }
    EXPECT_EQ(directories, (std::set<std::string>{"assists", "morgue", "parts", "pdd", "style", "temp", "topicidx",
                                                  "trans", "work"}));
  }
}

TEST(Instances, OneWithoutAServiceDoesNoWorkAndSeesTheOthersCommitsOncePerInterval) {
  const TempDir dir;
  const TestSession writing;
  const TestCollection writer(writing, dir);
  writer.add({"shared one"});
  const TestSession reading;
  const TestCollection reader(reading, dir, "c", [](ZumCollectionOpenArgs& args) { args.service_mode = 0; });
  const auto found = [&] { return TestSearch(reading, "shared").keys().size(); };
  MovedClock clock;
  // The first refresh of the interval comes before the search.
  EXPECT_EQ(found(), 1U);

  writer.add({"shared two"});
  reading.settle();
  EXPECT_EQ(found(), 1U);
  clock.advance_seconds(kWorkInterval + 1);
  reading.settle();
  EXPECT_EQ(found(), 2U);
  writer.add({"shared three"});
  clock.advance_seconds(kWorkInterval + 1);
  EXPECT_EQ(found(), 3U);

  // Nor does its service ever do the collection's work.
  EXPECT_EQ(reader.submit(ZUM_SUBMIT_ADD, writer.write({"shared four"}), ZUM_DEFAULT), ZUM_OK);
  clock.advance_seconds(kWorkInterval + 1);
  reading.settle();
  EXPECT_FALSE(std::filesystem::is_empty(dir / "c/work"));
  EXPECT_EQ(writing.complaints() + reading.complaints(), "");
}

}  // namespace
}  // namespace zum::test
