// Processes and instances that share a collection through its files and locks alone.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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
