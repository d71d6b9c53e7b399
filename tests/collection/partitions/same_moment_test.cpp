// Processes that act on one collection at the same moment, with the installation's policy.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/search_fixture.h"

namespace zum::test {
namespace {

/// What went wrong in a child, which ends with it.
enum Fault : int { kNone, kSubmissionFailed, kNotFoundOnce, kDuplicate, kComplained, kCrashed };

void AllWork(ZumCollectionOpenArgs& args) { args.service_mode = ZUM_SERVICE_ALL; }
void NoWork(ZumCollectionOpenArgs& args) { args.service_mode = 0; }

/// Children that wait at it are let go together when the parent opens it.
class Barrier {
 public:
  Barrier() { EXPECT_EQ(pipe(ends_), 0); }
  ~Barrier() {
    for (const int end : ends_) {
      if (end >= 0) close(end);
    }
  }
  Barrier(const Barrier&) = delete;
  Barrier& operator=(const Barrier&) = delete;

  /// In a child: waits until the parent opens the barrier.
  void wait() {
    close(std::exchange(ends_[1], -1));
    char byte = 0;
    static_cast<void>(!read(ends_[0], &byte, 1));
  }
  /// In the parent: every child that waits reads the end of the pipe at once.
  void open() { close(std::exchange(ends_[1], -1)); }

 private:
  int ends_[2] = {-1, -1};
};

/// A child tells what its session reported in a file of this name.
std::string ComplaintsFile(pid_t child) { return "complaints-" + std::to_string(child); }

class SameMoment : public ::testing::Test {
 protected:
  void create() const {
    const TestSession session;
    const TestCollection created(session, dir);
  }

  /// Runs `body` in a child that ends with the fault that it returns. `body` is given a session of its own.
  template <typename Body>
  pid_t in_child(bool threads, Body body) const {
    const pid_t child = fork();
    EXPECT_GE(child, 0);
    if (child != 0) return child;
    Fault fault = kCrashed;
    try {
      const TestSession session(threads);
      fault = body(session);
      if (fault == kNone && !session.complaints().empty()) fault = kComplained;
      if (fault != kNone) dir.write(ComplaintsFile(getpid()), session.complaints());
    } catch (...) {
    }
    _exit(fault);
  }

  /// What went wrong in the child, with what its session reported.
  std::string fault_of(pid_t child) const {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return "lost";
    const int fault = WIFEXITED(status) ? WEXITSTATUS(status) : kCrashed;
    return fault == kNone ? "" : "fault " + std::to_string(fault) + ": " + dir.read(ComplaintsFile(child));
  }

  const TempDir dir;
};

// Eight processes, half of them threaded, open the collection in the same moment and each submits its documents to
// run at once. Each submission works, and its documents are found, once, when it returns.
TEST_F(SameMoment, WritersThatStartTogetherEachFindAllTheirDocumentsOnceWhenTheirCallsReturn) {
  constexpr int kWriters = 8;
  constexpr int kSubmits = 4;
  constexpr int kKeysPerSubmit = 10;
  const int rounds = FullLoops() ? 40 : 3;
  for (int round = 0; round < rounds; ++round) {
    const TempDir round_dir;
    {
      const TestSession session;
      const TestCollection created(session, round_dir);
    }
    const auto word = [](int writer, int submit, int key) {
      return "own" + Letters((writer * kSubmits + submit) * kKeysPerSubmit + key);
    };
    std::vector<std::vector<std::vector<std::string>>> submissions(kWriters);
    for (int writer = 0; writer < kWriters; ++writer) {
      for (int submit = 0; submit < kSubmits; ++submit) {
        std::vector<std::string>& keys = submissions[writer].emplace_back();
        for (int key = 0; key < kKeysPerSubmit; ++key) {
          const std::string own = word(writer, submit, key);
          keys.push_back(round_dir.write("docs/" + own + ".txt", "shared " + own + "\n"));
        }
      }
    }

    Barrier start;
    std::vector<pid_t> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
      writers.push_back(in_child(writer % 2 == 1, [&](const TestSession& session) {
        start.wait();
        const TestCollection collection(session, round_dir, "c", AllWork);
        for (int submit = 0; submit < kSubmits; ++submit) {
          if (collection.submit(ZUM_SUBMIT_ADD, submissions[writer][submit]) != ZUM_OK) return kSubmissionFailed;
          for (int key = 0; key < kKeysPerSubmit; ++key) {
            const std::vector<std::string> found = TestSearch(session, word(writer, submit, key).c_str()).keys();
            if (found != std::vector{submissions[writer][submit][key]}) return kNotFoundOnce;
          }
        }
        return kNone;
      }));
    }
    start.open();
    for (int writer = 0; writer < kWriters; ++writer)
      EXPECT_EQ(fault_of(writers[writer]), "") << "round " << round << ", writer " << writer;

    const TestSession session;
    const TestCollection reader(session, round_dir, "c", NoWork);
    EXPECT_EQ(TestSearch(session, "shared").keys().size(),
              static_cast<std::size_t>(kWriters * kSubmits * kKeysPerSubmit));
    EXPECT_EQ(session.complaints(), "");
    if (HasFailure()) break;
  }
}

// While one process replaces documents, searchers in others find each key at most once, never its old and its new
// version together, by a word or by a phrase, whose lists each partition keeps once read: those that open the
// collection for each look and those that keep it open and take up each new partition as they search, with and
// without threads. So does the writer, right after each of its updates.
TEST_F(SameMoment, SearchersDuringUpdatesNeverFindAKeyTwice) {
  constexpr int kKeys = 8;
  const int updates = FullLoops() ? 60 : 6;
  create();
  const auto write_version = [&](int key, int version) {
    return dir.write("docs/key" + Letters(key) + ".txt", "shared text " + VersionWord(key, version) + "\n");
  };
  std::vector<std::string> keys;
  for (int key = 0; key < kKeys; ++key)
    keys.push_back(write_version(key, 0));
  {
    const TestSession session;
    const TestCollection collection(session, dir, "c", AllWork);
    ASSERT_EQ(collection.submit(ZUM_SUBMIT_ADD, keys), ZUM_OK) << session.complaints();
  }

  Barrier start;
  std::vector<pid_t> searchers;
  for (const std::pair<bool, bool>& kind : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    const bool keeps_open = kind.second;
    searchers.push_back(in_child(kind.first, [&](const TestSession& session) {
      std::optional<TestCollection> kept;
      if (keeps_open) kept.emplace(session, dir, "c", NoWork);
      start.wait();
      for (int look = 0; !dir.has("done"); ++look) {
        std::optional<TestCollection> reader;
        if (!keeps_open) reader.emplace(session, dir, "c", NoWork);
        std::vector<std::string> found = TestSearch(session, look % 2 == 0 ? "shared" : "\"shared text\"").keys();
        if (reader) reader->close();
        std::sort(found.begin(), found.end());
        if (std::adjacent_find(found.begin(), found.end()) != found.end()) return kDuplicate;
      }
      return kNone;
    }));
  }
  const pid_t writer = in_child(false, [&](const TestSession& session) {
    const TestCollection collection(session, dir, "c", AllWork);
    start.wait();
    for (int version = 1; version <= updates; ++version) {
      for (int key = 0; key < kKeys; ++key)
        static_cast<void>(write_version(key, version));
      if (collection.submit(ZUM_SUBMIT_UPDATE, keys) != ZUM_OK) return kSubmissionFailed;
      for (const char* query : {"shared", "\"shared text\""}) {
        std::vector<std::string> found = TestSearch(session, query).keys();
        std::sort(found.begin(), found.end());
        if (found != keys) return kNotFoundOnce;
      }
      for (int key = 0; key < kKeys; ++key) {
        if (TestSearch(session, VersionWord(key, version).c_str()).keys() != std::vector{keys[key]}) {
          return kNotFoundOnce;
        }
      }
    }
    return kNone;
  });
  start.open();
  EXPECT_EQ(fault_of(writer), "") << "writer";
  dir.write("done", "");
  for (const pid_t searcher : searchers)
    EXPECT_EQ(fault_of(searcher), "") << "searcher " << searcher;
}

}  // namespace
}  // namespace zum::test
