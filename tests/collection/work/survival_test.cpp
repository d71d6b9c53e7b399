// A process that dies, or finds the disk full, in the middle of a change: whoever opens the collection next finds
// everything that was committed, and finishes what was accepted.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>

#include "support/faults.h"
#include "support/topic_set_fixture.h"
#include "work_fixture.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

constexpr std::array kWords = {"red", "blue", "grey", "fox", "hen", "cow", "elk", "wolf", "ant"};

// A kill just before a read leaves the files as a kill just before the next change does.
const Operations kFileChanges = {Operation::kOpen,   Operation::kWrite,         Operation::kFlush,
                                 Operation::kClose,  Operation::kLock,          Operation::kRename,
                                 Operation::kRemove, Operation::kMakeDirectory, Operation::kRemoveDirectory};
const Operations kWrites = {Operation::kWrite};

/// The runs of one loop, at most, but in a full run: past that, every so many operations are tried.
constexpr int kMostRuns = 40;

using Model = std::map<std::string, std::string>;  // Texts by key.

/// What a child tells its parent through a pipe.
struct Report {
  bool accepted = false;  ///< The change was submitted.
  bool struck = false;    ///< The fault came.
  bool failed = false;    ///< An error was told by a status or a message.
  int operations = 0;
};

struct Change {
  const char* name;
  /// Runs in the child; returns whether the change was accepted. A change of the collection's form changes no text.
  std::function<ZumStatus(const TempDir&, ZumSession, TestCollection&)> make;
  std::function<void(const TempDir&, Model*)> outcome;
  /// Starts from the copy that a failed batch has left in need of repair, which recovery warns of.
  bool from_repair = false;
};

std::string Key(const TempDir& dir, const char* name) { return dir / (std::string("docs/") + name); }

const Change kChanges[] = {
    {"Add",
     [](const TempDir& dir, ZumSession, TestCollection& collection) {
       return collection.submit(ZUM_SUBMIT_ADD, {Key(dir, "new.txt")}, ZUM_YES);
     },
     [](const TempDir& dir, Model* model) { (*model)[Key(dir, "new.txt")] = "grey wolf"; }},
    {"BulkAdd",
     [](const TempDir& dir, ZumSession, TestCollection& collection) {
       return collection.submit(ZUM_SUBMIT_BULK_ADD, {dir / "add.blk"}, ZUM_YES);
     },
     [](const TempDir&, Model* model) {
       (*model)["b1"] = "grey wolf";
       (*model)["b2"] = "grey ant";
     }},
    {"Update",
     [](const TempDir& dir, ZumSession, TestCollection& collection) {
       return collection.submit(ZUM_SUBMIT_UPDATE, {Key(dir, "fox.txt")}, ZUM_YES);
     },
     [](const TempDir& dir, Model* model) { (*model)[Key(dir, "fox.txt")] = "grey ant"; }},
    {"Delete",
     [](const TempDir& dir, ZumSession, TestCollection& collection) {
       return collection.submit(ZUM_SUBMIT_DELETE, {Key(dir, "hen.txt")}, ZUM_YES);
     },
     [](const TempDir& dir, Model* model) { model->erase(Key(dir, "hen.txt")); }},
    {"Merge",
     [](const TempDir&, ZumSession session, TestCollection& collection) {
       return Optimize(session, collection, ZUM_OPTIMIZE_MERGE);
     },
     [](const TempDir&, Model*) {}},
    {"Squeeze",
     [](const TempDir&, ZumSession session, TestCollection& collection) {
       return Optimize(session, collection, ZUM_OPTIMIZE_SQUEEZE);
     },
     [](const TempDir&, Model*) {}},
};

/// A collection that awaits repair, with an addition that it accepted before: the opener that repairs it goes wrong.
const Change kRecoveries[] = {
    {"Recovery",
     [](const TempDir&, ZumSession, TestCollection& collection) {
       return collection.open_status() == ZUM_OPENED_UNAVAILABLE ? ZUM_OK : ZUM_ERROR;
     },
     [](const TempDir& dir, Model* model) { (*model)[Key(dir, "new.txt")] = "grey wolf"; }, true},
};

enum class Trouble { kKill, kFullDisk };

/// Writes the system topic set.
struct TopicSetWriter : TopicSetTest {
  void TestBody() override {}
  void write(const TempDir& to) {
    dir.write("kb/README", "");
    filled(open("kb/00000001.std", kNewSystem), "$control: 1\nPets <Or>\n* \"hen\"\n* \"wolf\"\n");
    close_all();
    fs::copy(dir / "kb", to / "kb", fs::copy_options::recursive);
  }
};
constexpr char kPets[] = "hen, wolf";

/// Copies of one small collection. The keys of the file gateway are paths, so that every copy lies at the same place.
class Copies : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shared = new TempDir;
    shared->write("docs/fox.txt", "red fox");
    shared->write("docs/hen.txt", "red hen");
    shared->write("docs/cow.txt", "blue cow");
    shared->write("docs/elk.txt", "blue elk");
    shared->write("docs/new.txt", "grey wolf");
    const std::string wolf = shared->write("docs/b1.txt", "grey wolf");
    const std::string ant = shared->write("docs/b2.txt", "grey ant");
    shared->write("add.blk",
                  "ZumPtlKey: b1\nDOC_FN: " + wolf + "\n<<EOD>>\nZumPtlKey: b2\nDOC_FN: " + ant + "\n<<EOD>>\n");
    style() = QuickStyle(*shared, "quick", false);
    TopicSetWriter().write(*shared);

    const TestSession session = Session();
    TestCollection collection = Open(session, "base");
    EXPECT_EQ(collection.submit(ZUM_SUBMIT_ADD, {Key(*shared, "fox.txt"), Key(*shared, "hen.txt")}), ZUM_OK);
    EXPECT_EQ(collection.submit(ZUM_SUBMIT_ADD, {Key(*shared, "cow.txt"), Key(*shared, "elk.txt")}), ZUM_OK);
    EXPECT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {Key(*shared, "elk.txt")}), ZUM_OK);
    EXPECT_THAT(SizesOf(collection), ::testing::ElementsAre(2, 2));
    EXPECT_EQ(session.complaints(), "");
    collection.close();
    // Its update reads the file anew; the collection still holds "red fox".
    shared->write("docs/fox.txt", "grey ant");
    MakeSick();
  }
  static void TearDownTestSuite() { delete std::exchange(shared, nullptr); }

  static std::string& style() {
    static std::string path;
    return path;
  }

  /// With the topic set, whose indexes follow the partitions.
  static TestSession Session() {
    return TestSession(false, [kb = *shared / "kb"](ZumSessionNewArgs& args) { args.topic_set = kb.c_str(); });
  }

  static TestCollection Open(ZumSession session, const std::string& name) {
    return {session, *shared, name, [](ZumCollectionOpenArgs& args) {
              args.style_directory = style().c_str();
              args.service_mode = ZUM_SERVICE_ALL;
            }};
  }

  static Model Committed() {
    return {{Key(*shared, "fox.txt"), "red fox"},
            {Key(*shared, "hen.txt"), "red hen"},
            {Key(*shared, "cow.txt"), "blue cow"}};
  }

  /// "sick": the base after a batch has failed, with an addition accepted and a topic index that cannot be read.
  static void MakeSick() {
    fs::copy(*shared / "base", *shared / "sick", fs::copy_options::recursive);
    {
      const TestSession session = Session();
      const TestCollection collection = Open(session, "sick");
      EXPECT_EQ(collection.submit(ZUM_SUBMIT_ADD, {Key(*shared, "new.txt")}, ZUM_YES), ZUM_OK);
    }
    for (const fs::path& file : fs::recursive_directory_iterator(*shared / "sick")) {
      if (file.extension() == ".sid") {
        shared->write(fs::relative(file, shared->path()).string(), "rubbish");
        break;
      }
    }
    shared->write("sick/collectn.stp", "REPAIR\n");
  }

  static inline TempDir* shared = nullptr;
};

class Survival : public Copies, public ::testing::WithParamInterface<std::tuple<Change, Trouble>> {
 protected:
  const Change& change() const { return std::get<0>(GetParam()); }
  Trouble trouble() const { return std::get<1>(GetParam()); }

  /// In a child process on a fresh copy of the collection: the change, and the work that it sets off, with the
  /// `nth` operation fatal or, from then on, writes failing for want of room. With 0, nothing goes wrong.
  Report run_child(int nth) {
    fs::remove_all(*shared / "c");
    fs::copy(*shared / (change().from_repair ? "sick" : "base"), *shared / "c", fs::copy_options::recursive);
    int pipe_ends[2];
    EXPECT_EQ(pipe(pipe_ends), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_ends[0]);
      Report report;
      {
        MovedClock clock;
        const TestSession session = Session();
        TestCollection collection = Open(session, "c");
        clock.advance_seconds(collection.record()->mode->maintenance_interval + 1);
        {
          const bool kill = trouble() == Trouble::kKill;
          const ScopedFault fault(kill ? kFileChanges : kWrites, nth,
                                  kill ? FaultAction::kDie : FaultAction::kFailFromThen, ENOSPC);
          const ZumStatus status = change().make(*shared, session, collection);
          report.accepted = status == ZUM_OK;
          report.failed = status != ZUM_OK;
          // What the parent learns before a kill.
          static_cast<void>(!write(pipe_ends[1], &report, sizeof report));
          for (int round = 0; round < 2; ++round) {
            clock.advance_seconds(2);
            session.settle();
          }
          report.struck = fault.struck();
          report.operations = fault.count();
        }
        report.failed = report.failed || !session.complaints().empty();
      }
      static_cast<void>(!write(pipe_ends[1], &report, sizeof report));
      _exit(0);
    }
    close(pipe_ends[1]);
    Report report;
    while (read(pipe_ends[0], &report, sizeof report) == sizeof report) {
    }
    close(pipe_ends[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == kDiedAtFault) report.struck = true;
    return report;
  }

  /// Opens the collection as the next process does, lets it work, and compares what it finds with the model.
  void expect_recovered(const Report& report) {
    Model before = Committed();
    Model after = before;
    change().outcome(*shared, &after);
    MovedClock clock;
    const TestSession session = Session();
    TestCollection collection = Open(session, "c");
    EXPECT_THAT(collection.open_status(), ::testing::AnyOf(ZUM_OK, ZUM_OPENED_UNAVAILABLE));
    for (int round = 0; round < 4; ++round) {
      clock.advance_seconds(120);
      session.settle();
    }
    EXPECT_EQ(InfoOf(collection)->state, ZUM_STATE_UP) << session.complaints();
    std::map<std::string, Texts> found;
    for (const char* word : kWords)
      found[word] = Found(session, collection, word);
    const auto holds = [&](const Model& model) {
      for (const char* word : kWords) {
        Texts keys;
        for (const auto& [key, text] : model) {
          if ((' ' + text + ' ').find(std::string(" ") + word + ' ') != std::string::npos) keys.push_back(key);
        }
        std::sort(keys.begin(), keys.end());
        if (found[word] != keys) return false;
      }
      return true;
    };
    if (report.accepted) {
      EXPECT_TRUE(holds(after)) << "accepted work is not done\n" << session.complaints();
    } else {
      EXPECT_TRUE(holds(before) || holds(after)) << "committed work is lost\n" << session.complaints();
    }
    ExpectTopicAgrees(session, "Pets", kPets, kWords);
    if (trouble() == Trouble::kFullDisk && report.struck) {
      EXPECT_TRUE(report.failed) << "a full disk went unnoticed";
    }
  }
};

std::string NameOfRun(const ::testing::TestParamInfo<std::tuple<Change, Trouble>>& run) {
  return std::string(std::get<0>(run.param).name) +
         (std::get<1>(run.param) == Trouble::kKill ? "Killed" : "OnAFullDisk");
}

TEST_P(Survival, NextOpenerFindsWhatWasCommittedAndFinishesWhatWasAccepted) {
  const Report clean = run_child(0);
  ASSERT_TRUE(clean.accepted);
  ASSERT_TRUE(!clean.failed || change().from_repair);
  expect_recovered(clean);
  const int stride = FullLoops() ? 1 : std::max(1, clean.operations / kMostRuns);
  for (int nth = 1; nth <= clean.operations && !HasFailure(); nth += stride) {
    SCOPED_TRACE("operation " + std::to_string(nth) + " of " + std::to_string(clean.operations));
    expect_recovered(run_child(nth));
  }
}

INSTANTIATE_TEST_SUITE_P(, Survival,
                         ::testing::Combine(::testing::ValuesIn(kChanges),
                                            ::testing::Values(Trouble::kKill, Trouble::kFullDisk)),
                         NameOfRun);
INSTANTIATE_TEST_SUITE_P(Repair, Survival,
                         ::testing::Combine(::testing::ValuesIn(kRecoveries), ::testing::Values(Trouble::kKill)),
                         NameOfRun);

class GivingUp : public Copies {};

/// An update builds the new version before it deletes the old one. When its document kills every process that reads
/// it, each try is taken up again by the next opener, until the tries run out: the old version is still found, and the
/// process that gives up says so.
TEST_F(GivingUp, AnUpdateWhoseTriesRunOutLeavesTheOldVersionAndSaysSo) {
  fs::remove_all(*shared / "c");
  fs::copy(*shared / "base", *shared / "c", fs::copy_options::recursive);
  const std::string poison = Key(*shared, "fox.txt");
  const auto opener = [&](int number) {
    const pid_t child = fork();
    if (child == 0) {
      const TestSession session = Session();
      const TestCollection collection = Open(session, "c");
      if (number == 0 && collection.submit(ZUM_SUBMIT_UPDATE, {poison}, ZUM_YES) != ZUM_OK) _exit(1);
      {
        const ScopedFault fault({Operation::kOpen}, 1, FaultAction::kDie, EIO, poison);
        session.settle();
      }
      const bool told =
          session.reported("E3-0208") && session.complaints().find("UPDATE " + poison) != std::string::npos;
      _exit(told ? 0 : 2);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  int general_retry_count = 0;
  {
    const TestSession session = Session();
    general_retry_count = Open(session, "c").record()->mode->general_retry_count;
  }
  int tries = 0;
  int last = kDiedAtFault;
  while (tries < general_retry_count + 4 && (last = opener(tries)) == kDiedAtFault)
    ++tries;
  // Tried once, and taken up again as long as the item's count of tries so far is at most the limit.
  EXPECT_EQ(tries, general_retry_count + 2);
  EXPECT_EQ(last, 0) << "the opener that gives up says so";
  EXPECT_THAT(shared->read("c/sysinfo.log"), ::testing::HasSubstr("E3-0208")) << "and so does the collection's log";

  const TestSession session = Session();
  const TestCollection collection = Open(session, "c");
  session.settle();
  EXPECT_EQ(InfoOf(collection)->state, ZUM_STATE_UP);
  EXPECT_EQ(Found(session, collection, "red"), (Texts{poison, Key(*shared, "hen.txt")}));
  EXPECT_EQ(Found(session, collection, "fox"), Texts{poison});
  EXPECT_EQ(Found(session, collection, "ant"), Texts{});
  EXPECT_EQ(Found(session, collection, "cow"), Texts{Key(*shared, "cow.txt")});
  EXPECT_EQ(session.complaints(), "");
}

/// A collection that does all kinds of background work, and recovers soon.
class Recovery : public ::testing::Test {
 protected:
  TestCollection open(const std::string& name) const {
    return {session, dir, name, [&](ZumCollectionOpenArgs& args) {
              args.style_directory = style.c_str();
              args.service_mode = ZUM_SERVICE_ALL;
            }};
  }

  /// What each word finds.
  std::map<std::string, Texts> answers(ZumCollection collection) const {
    std::map<std::string, Texts> found;
    for (const char* word : kWords)
      found[word] = Found(session, collection, word);
    return found;
  }

  void serve(int rounds) {
    for (int round = 0; round < rounds; ++round) {
      clock.advance_seconds(120);
      session.settle();
    }
  }

  TempDir dir;
  MovedClock clock;
  const std::string style = QuickStyle(dir, "quick", false);
  TestSession session;
};

TEST_F(Recovery, BackupOpensAndAnswersLikeItsSource) {
  const TestCollection source = open("c");
  const Texts keys = source.add({"red fox", "red hen", "blue cow"});
  source.add({"grey wolf"});
  EXPECT_EQ(source.submit(ZUM_SUBMIT_DELETE, {keys[1]}), ZUM_OK);
  const std::string target = dir / "copy";
  auto args = ZUM_RECORD_INIT(ZumAdminBackupArgs);
  args.collection = source;
  args.target = target.c_str();
  args.create = ZUM_YES;
  args.queue = ZUM_RUN_AT_ONCE;
  ASSERT_EQ(ZumAdminBackup(session, &args), ZUM_OK) << session.complaints();
  const TestCollection copy = open("copy");
  EXPECT_EQ(copy.open_status(), ZUM_OK);
  serve(2);
  EXPECT_EQ(answers(copy), answers(source));
  EXPECT_EQ(answers(copy)["red"], (Texts{keys[0]}));
  EXPECT_EQ(session.complaints(), "");
}

TEST_F(Recovery, DamagedNewestDescriptorGoesToTheMorgueAndTheCollectionRecovers) {
  TestCollection collection = open("c");
  const Texts keys = collection.add({"red fox", "blue cow"});
  const std::map<std::string, Texts> before = answers(collection);
  collection.close();
  const Texts generations = FilesIn(dir / "c/pdd", ".pdd");
  ASSERT_FALSE(generations.empty());
  dir.write("c/pdd/" + generations.back() + ".pdd", "rubbish");

  const TestCollection again = open("c");
  EXPECT_EQ(again.open_status(), ZUM_OPENED_UNAVAILABLE);
  serve(3);
  // It went to the morgue; once later generations have followed the repair, housekeeping may have let it go.
  EXPECT_TRUE(session.reported("E3-0026"));
  EXPECT_EQ(InfoOf(again)->state, ZUM_STATE_UP);
  EXPECT_EQ(answers(again), before);
  const Texts later = again.add({"red hen"});
  EXPECT_EQ(Found(session, again, "hen"), later);
}

}  // namespace
}  // namespace zum::test
