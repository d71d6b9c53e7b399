// Processes that are killed in the middle of their work, and the processes that come after them, with the policy of
// the installation: nobody waits for the work of the dead, and nothing that they committed or accepted is lost.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/base/global_state.h"
#include "platform/fault_seam.h"
#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/search_fixture.h"
#include "zum/administration.h"
#include "zum/locks.h"

namespace zum::test {
namespace {

/// Rounds of the kill loop in the tests of every build, and with ZUM_FULL_LOOPS=1.
constexpr int kSampleRounds = 20;
constexpr int kFullRounds = 200;
/// A kill comes at most so long after the work began.
constexpr int kLatestKillMs = 80;
constexpr int kAbsent = -1;
constexpr int kUnknownVersion = -2;
constexpr int kMoreThanOnce = -3;

int Rounds() { return FullLoops() ? kFullRounds : kSampleRounds; }

std::string KeyWord(int key) { return "key" + Letters(key); }

enum class Change { kAdd, kUpdate, kDelete, kMerge, kSqueeze };
const char* const kChangeNames[] = {"add", "update", "delete", "merge", "squeeze"};

/// Each key's versions that may be found: `kAbsent` for none.
using Model = std::map<int, std::set<int>>;

void AllWork(ZumCollectionOpenArgs& args) { args.service_mode = ZUM_SERVICE_ALL; }

class KillLoop : public ::testing::TestWithParam<bool> {
 protected:
  bool threads() const { return GetParam(); }

  std::string document(int key, int version) const {
    return dir.write("docs/" + KeyWord(key) + ".txt",
                     "shared " + KeyWord(key) + " " + VersionWord(key, version) + "\n");
  }
  std::string key_path(int key) const { return dir / ("docs/" + KeyWord(key) + ".txt"); }

  /// In a child, which the parent kills: the change, which tells through the pipe when it has been accepted, and the
  /// work that it sets off.
  [[noreturn]] void change(Change kind, const std::vector<int>& keys, int tell) const {
    const TestSession session(threads());
    const TestCollection collection(session, dir, "c", AllWork);
    std::vector<std::string> items;
    for (const int key : keys)
      items.push_back(key_path(key));
    char accepted = 0;
    static_cast<void>(!write(tell, &accepted, 1));
    if (kind == Change::kMerge || kind == Change::kSqueeze) {
      auto args = ZUM_RECORD_INIT(ZumAdminOptimizeArgs);
      args.collection = collection;
      args.options = kind == Change::kMerge ? ZUM_OPTIMIZE_MERGE : ZUM_OPTIMIZE_SQUEEZE;
      ZumAdminOptimize(session, &args);
    } else {
      const std::uint32_t kinds[] = {ZUM_SUBMIT_ADD, ZUM_SUBMIT_UPDATE, ZUM_SUBMIT_DELETE};
      accepted = collection.submit(kinds[static_cast<int>(kind)], items, ZUM_DEFAULT) == ZUM_OK ? 1 : 0;
      static_cast<void>(!write(tell, &accepted, 1));
      session.settle();
    }
    _exit(0);
  }

  /// In a child: a submission that runs at once, and then what the collection holds, through the pipe: the milliseconds
  /// that the submission slept, its status, the state, and each key's version.
  [[noreturn]] void follow(int new_key, const Model& model, int tell) const {
    const TestSession session(threads());
    const TestCollection collection(session, dir, "c", AllWork);
    const std::int64_t slept_before = platform::seam.slept_ms;
    const ZumStatus status = collection.submit(ZUM_SUBMIT_ADD, {key_path(new_key)});
    std::vector<int> report = {static_cast<int>(platform::seam.slept_ms - slept_before), status,
                               static_cast<int>(InfoOf(collection)->state), session.complaints().empty() ? 1 : 0};
    const auto hits = [&](const std::string& word) { return TestSearch(session, word.c_str()).keys(); };
    for (const auto& [key, versions] : model) {
      const std::vector<std::string> found = hits(KeyWord(key));
      int version = found.empty() ? kAbsent : found.size() > 1 ? kMoreThanOnce : kUnknownVersion;
      if (found.size() == 1) {
        for (const int each : versions) {
          if (each != kAbsent && hits(VersionWord(key, each)).size() == 1) version = each;
        }
      }
      report.push_back(key);
      report.push_back(version);
    }
    static_cast<void>(!write(tell, report.data(), report.size() * sizeof(int)));
    _exit(0);
  }

  template <typename Body>
  std::vector<char> in_child(Body body, int kill_after_ms = -1) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(ends[0]);
      body(ends[1]);
    }
    close(ends[1]);
    std::vector<char> heard;
    char byte = 0;
    if (kill_after_ms >= 0) {
      // The first byte says that the child is ready to begin.
      EXPECT_EQ(read(ends[0], &byte, 1), 1);
      usleep(static_cast<useconds_t>(kill_after_ms) * 1000);
      kill(child, SIGKILL);
    }
    std::array<char, 4096> buffer;
    for (ssize_t got; (got = read(ends[0], buffer.data(), buffer.size())) > 0;)
      heard.insert(heard.end(), buffer.data(), buffer.data() + got);
    close(ends[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    if (kill_after_ms < 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    return heard;
  }

  /// Runs the submission that follows a kill, checks what it found against the model, and makes the model what was
  /// found.
  void follow_and_check(int new_key, Model* model, const std::string& round) {
    document(new_key, 0);
    (*model)[new_key] = {0};
    const std::vector<char> heard = in_child([&](int tell) { follow(new_key, *model, tell); });
    ASSERT_EQ(heard.size(), (4 + 2 * model->size()) * sizeof(int)) << round;
    std::vector<int> report(heard.size() / sizeof(int));
    std::memcpy(report.data(), heard.data(), heard.size());
    EXPECT_EQ(report[0], 0) << round << ": the submission slept, in ms";
    EXPECT_EQ(report[1], ZUM_OK) << round;
    EXPECT_EQ(report[2], ZUM_STATE_UP) << round;
    EXPECT_EQ(report[3], 1) << round << ": the submission complained";
    for (std::size_t i = 4; i < report.size(); i += 2) {
      const int key = report[i];
      const int version = report[i + 1];
      EXPECT_TRUE((*model)[key].contains(version)) << round << ": " << KeyWord(key) << " is in version " << version;
      (*model)[key] = {version};
    }
  }

  TempDir dir;
};

TEST_P(KillLoop, TheSubmissionAfterAKillDoesNotWaitAndFindsAllThatWasCommittedOrAcceptedOnce) {
  {
    const TestSession session(threads());
    const TestCollection created(session, dir, "c", AllWork);
  }
  std::mt19937 random(threads() ? 18 : 81);
  Model model;
  int next_key = 0;
  int version = 1;
  for (int i = 0; i < 4; ++i)
    follow_and_check(next_key++, &model, "start");

  const int rounds = Rounds();
  for (int round = 0; round < rounds && !HasFailure(); ++round) {
    const auto kind = static_cast<Change>(random() % 5);
    std::vector<int> present;
    for (const auto& [key, versions] : model) {
      if (!versions.contains(kAbsent)) present.push_back(key);
    }
    std::vector<int> keys;
    if (kind == Change::kAdd) {
      for (int i = 0; i < 3; ++i) {
        keys.push_back(next_key);
        document(next_key++, 0);
      }
    } else if ((kind == Change::kUpdate || kind == Change::kDelete) && !present.empty()) {
      keys.push_back(present[random() % present.size()]);
      if (kind == Change::kUpdate) document(keys.back(), ++version);
    }
    const int kill_after = static_cast<int>(random() % kLatestKillMs);
    const std::string name = "round " + std::to_string(round) + ", " + kChangeNames[static_cast<int>(kind)] +
                             " killed after " + std::to_string(kill_after) + " ms";
    const std::vector<char> heard = in_child([&](int tell) { change(kind, keys, tell); }, kill_after);
    const bool accepted = heard.size() >= 1 && heard[0] == 1;
    for (const int key : keys) {
      std::set<int>& versions = model[key];
      if (accepted) versions.clear();
      versions.insert(kind == Change::kDelete ? kAbsent : kind == Change::kAdd ? 0 : version);
      if (kind == Change::kAdd && !accepted) versions.insert(kAbsent);
    }
    follow_and_check(next_key++, &model, name);
  }
  EXPECT_THAT(dir.read("c/trans/data.trn"), ::testing::Not(::testing::HasSubstr("START")));
}

INSTANTIATE_TEST_SUITE_P(, KillLoop, ::testing::Bool(),
                         [](const auto& run) { return run.param ? "Threads" : "Single"; });

/// Holds the process in the reading of one document, which its batch is about, until a file "go" appears.
class Holder final : public platform::FaultInjector {
 public:
  Holder(const TempDir& dir, std::string document, int tell) : dir_(dir), document_(std::move(document)), tell_(tell) {
    platform::seam.injector = this;
  }
  ~Holder() { platform::seam.injector = nullptr; }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  int before(platform::Operation operation, const char* path) override {
    if (operation != platform::Operation::kOpen || path == nullptr || document_ != path) return 0;
    if (!told_) static_cast<void>(!write(tell_, "h", 1));
    told_ = true;
    while (!dir_.has("go"))
      usleep(10000);
    return 0;
  }

 private:
  const TempDir& dir_;
  const std::string document_;
  const int tell_;
  bool told_ = false;
};

/// A worker whose batch is long, and others that step meanwhile, with and without the library's own locks.
class LongBatch : public ::testing::Test {
 protected:
  static ZumStatus PassingOn(void*, ZumLockArgs* args) { return ZumLockDefault(nullptr, args); }

  TestCollection open(ZumSession session, bool own_locks) const {
    return {session, dir, "c", [own_locks](ZumCollectionOpenArgs& args) {
              args.service_mode = ZUM_SERVICE_ALL;
              if (!own_locks) args.lock_method = PassingOn;
            }};
  }

  /// Starts a worker that submits "slow" and is held in its batch. Returns its process.
  pid_t start_worker(bool own_locks, std::uint32_t kind = ZUM_SUBMIT_ADD) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const pid_t worker = fork();
    if (worker == 0) {
      close(ends[0]);
      const TestSession session;
      const TestCollection collection = open(session, own_locks);
      const Holder holder(dir, slow, ends[1]);
      _exit(collection.submit(kind, {slow}) == ZUM_OK && session.complaints().empty() ? 0 : 1);
    }
    close(ends[1]);
    char held = 0;
    EXPECT_EQ(read(ends[0], &held, 1), 1) << "the worker never reached its batch";
    close(ends[0]);
    return worker;
  }

  /// In a process of its own, `seconds_later` by its clock: a submission that runs at once, and the steps of the
  /// service after it. Returns whether its own document is found, and "slow".
  std::pair<bool, bool> step_meanwhile(bool own_locks, std::int64_t seconds_later, const std::string& word) {
    const std::string own = dir.write("docs/" + word + ".txt", word);
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    const pid_t other = fork();
    if (other == 0) {
      close(ends[0]);
      MovedClock clock;
      clock.advance_seconds(seconds_later);
      const TestSession session;
      const TestCollection collection = open(session, own_locks);
      const bool done = collection.submit(ZUM_SUBMIT_ADD, {own}) == ZUM_OK;
      for (int round = 0; round < 3; ++round)
        session.settle();
      const char found[] = {static_cast<char>(done && TestSearch(session, word.c_str()).keys().size() == 1),
                            static_cast<char>(TestSearch(session, "slowword").keys().size())};
      static_cast<void>(!write(ends[1], found, sizeof found));
      _exit(session.complaints().empty() ? 0 : 1);
    }
    close(ends[1]);
    char found[2] = {};
    EXPECT_EQ(read(ends[0], found, sizeof found), 2);
    close(ends[0]);
    int status = 0;
    EXPECT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process complained";
    EXPECT_LE(found[1], 1) << "slow is found twice";
    return {found[0] == 1, found[1] == 1};
  }

  std::string batch_line() const {
    const std::string log = dir.read("c/trans/data.trn");
    const std::size_t start = log.find("START");
    return start == std::string::npos ? "" : log.substr(start, log.find('\n', start) - start);
  }

  TempDir dir;
  const std::string slow = dir.write("docs/slow.txt", "slowword");
};

TEST_F(LongBatch, WhoseWorkerLivesIsNeverTakenOverHoweverLongItRunsPastItsDeadline) {
  const pid_t worker = start_worker(true);
  const std::string running = batch_line();
  ASSERT_THAT(running, ::testing::HasSubstr(" ADD "));
  // Days after the batch's deadline, by the clock of the others.
  for (int other = 0; other < 2; ++other) {
    const auto [own_found, slow_found] = step_meanwhile(true, 86400 * (other + 1), other == 0 ? "ownone" : "owntwo");
    EXPECT_TRUE(own_found);
    EXPECT_FALSE(slow_found);
    EXPECT_EQ(batch_line(), running) << "the batch was taken over";
  }
  dir.write("go", "");
  int status = 0;
  ASSERT_EQ(waitpid(worker, &status, 0), worker);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(batch_line(), "");
  const TestSession session;
  const TestCollection collection = open(session, true);
  EXPECT_EQ(TestSearch(session, "slowword").keys(), std::vector{slow});
}

// An update holds back maintenance, which an application's loop of `ZumService` would otherwise ask for again and
// again.
TEST_F(LongBatch, HoldsBackTheServiceOfAnotherProcessWhichWaitsForItInEachCall) {
  const pid_t worker = start_worker(true, ZUM_SUBMIT_UPDATE);
  const pid_t other = fork();
  if (other == 0) {
    const TestSession session;
    const TestCollection collection = open(session, true);
    int waits = 0;
    for (int call = 0; call < 6; ++call) {
      const std::int64_t slept = platform::seam.slept_ms;
      if (ZumService(session) != ZUM_OK) _exit(2);
      waits += platform::seam.slept_ms > slept ? 1 : 0;
    }
    _exit(waits >= 4 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the other process did not wait in its calls: " << status;
  dir.write("go", "");
  ASSERT_EQ(waitpid(worker, &status, 0), worker);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The application answers the sleep of the wait with "stop": the call ends then, and what it did stays done. Were the
// wait only cut short, the call would go on stepping, and ask again and again, until the batch ended.
TEST_F(LongBatch, AWaitForItEndsWhenTheApplicationRefusesItsSleep) {
  const pid_t worker = start_worker(true, ZUM_SUBMIT_UPDATE);
  const std::string own = dir.write("docs/ownstop.txt", "ownstop");
  const pid_t other = fork();
  if (other == 0) {
    const TestSession session;
    const TestCollection collection = open(session, true);
    static int sleeps = 0;
    session.gsv()->YieldFnc = [](void*, int where) -> std::int16_t {
      if (where != 0) return 0;
      if (++sleeps > 1) _exit(3);
      return 1;
    };
    const ZumStatus status = collection.submit(ZUM_SUBMIT_ADD, {own});
    session.gsv()->YieldFnc = nullptr;
    if (status == ZUM_OK || sleeps != 1) _exit(2);
    _exit(TestSearch(session, "ownstop").keys() == std::vector{own} ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  dir.write("go", "");
  ASSERT_EQ(waitpid(worker, &status, 0), worker);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// With threads the service task waits for the batch, and the caller for the task. Neither sleeps an interval: the
// batch's end is seen within a look at its lock.
TEST_F(LongBatch, WithThreadsARunAtOnceCallHeldBackByItIsDoneSoonAfterItsWorkerLetsGo) {
  const pid_t worker = start_worker(true, ZUM_SUBMIT_UPDATE);
  const std::string own = dir.write("docs/ownwait.txt", "ownwait");
  const auto generations = [&] {
    return std::distance(std::filesystem::directory_iterator(dir / "c/pdd"), std::filesystem::directory_iterator());
  };
  const auto before = generations();
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const pid_t other = fork();
  if (other == 0) {
    close(ends[0]);
    const TestSession session(true);
    const TestCollection collection = open(session, true);
    const std::int64_t slept = platform::seam.slept_ms;
    const bool done = collection.submit(ZUM_SUBMIT_ADD, {own}) == ZUM_OK;
    const std::int64_t report[] = {platform::seam.slept_ms - slept, collection.record()->mode->work_interval * 1000,
                                   done && TestSearch(session, "ownwait").keys() == std::vector{own}};
    static_cast<void>(!write(ends[1], report, sizeof report));
    _exit(0);
  }
  close(ends[1]);
  // Once its own batch is committed, the other's next step is held back by the running update.
  while (generations() == before)
    usleep(10000);
  usleep(300000);
  dir.write("go", "");
  std::int64_t report[3] = {};
  EXPECT_EQ(read(ends[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
  close(ends[0]);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_EQ(report[2], 1) << "the call returned before its document was found";
  EXPECT_LT(report[0], report[1]) << "the call slept an interval, in ms";
  ASSERT_EQ(waitpid(worker, &status, 0), worker);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(LongBatch, WithAnApplicationsLockMethodIsTakenUpOnlyAfterItsDeadlineOnceItsWorkerIsGone) {
  const pid_t worker = start_worker(false);
  kill(worker, SIGKILL);
  ASSERT_EQ(waitpid(worker, nullptr, 0), worker);
  const std::string running = batch_line();
  ASSERT_THAT(running, ::testing::HasSubstr(" ADD "));
  dir.write("go", "");

  EXPECT_EQ(step_meanwhile(false, 0, "ownfirst"), std::make_pair(true, false));
  EXPECT_EQ(batch_line(), running);

  std::int64_t est_work_length = 0;
  {
    const TestSession session;
    est_work_length = open(session, false).record()->mode->est_work_length;
  }
  EXPECT_EQ(step_meanwhile(false, est_work_length + 60, "ownsecond"), std::make_pair(true, true));
  EXPECT_EQ(batch_line(), "");
}

}  // namespace
}  // namespace zum::test
