#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "collection/status/collection_files.h"
#include "collection/status/collection_log.h"
#include "collection/status/lock_method.h"
#include "collection/status/state_file.h"
#include "messages/collection_files.h"
#include "messages/collections.h"
#include "storage/paths/path.h"
#include "support/bare_collection.h"
#include "support/faults.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

using Status = BareCollectionTest;

TEST_F(Status, TheStateFileIsSeenEvenWhenItChangesWithinASecond) {
  listen(ZUM_NOTICE_STATE);
  const std::pair<const char*, CollectionStatus> cases[] = {
      {"DOWN\nR\n", CollectionStatus::kDown}, {"down\n", CollectionStatus::kRepair},
      {"is DOWN", CollectionStatus::kDown},   {"REPAIR\nDOWN\n", CollectionStatus::kRepair},
      {"DOWN\n", CollectionStatus::kDown},    {"", CollectionStatus::kRepair}};
  for (const auto& [text, status] : cases) {
    dir.write("collectn.stp", text);
    QidxStatusCheck(gsv, collection);
    QidxStatusCheck(gsv, collection);
    EXPECT_EQ(record.status, status) << text;
    EXPECT_THAT(state.take_codes(), ElementsAre(msg::kCollectionUnavailable));
  }
  std::filesystem::remove(dir / "collectn.stp");
  QidxStatusCheck(gsv, collection);
  EXPECT_THAT(state.codes(), IsEmpty());
  ASSERT_EQ(notices.size(), 7U);
  EXPECT_EQ(notices.back().state, ZUM_STATE_UP);
}

TEST_F(Status, ATemporaryFileNeverReplacesAnother) {
  dir.write("temp/t0000000.tmp", "mine");
  PathBuffer name;
  ASSERT_EQ(UtlTempNameReserve(gsv, collection, &name, record.paths.temp_directory, "tmp"), kOk);
  EXPECT_THAT(name.c_str(), MatchesRegex(".*/temp/t[0-9a-f]{7}\\.tmp"));
  EXPECT_EQ(dir.read("temp/t0000000.tmp"), "mine");
  EXPECT_THAT(state.codes(), IsEmpty());

  // Another handle of the process that counts from the same place, or a process of an id with the same low bits, has
  // taken the name: it is passed over, and that costs no try.
  mode.general_retry_count = 1;
  dir.write("temp/" + std::string(IO_basename(name.c_str())), "theirs");
  record.temp_counter -= 1;
  PathBuffer next;
  ASSERT_EQ(UtlTempNameReserve(gsv, collection, &next, record.paths.temp_directory, "tmp"), kOk);
  EXPECT_NE(next.view(), name.view());
  EXPECT_EQ(dir.read("temp/" + std::string(IO_basename(name.c_str()))), "theirs");
  EXPECT_THAT(state.codes(), IsEmpty());

  mode.general_retry_count = 0;
  EXPECT_EQ(UtlTempNameReserve(gsv, collection, &name, record.paths.temp_directory, "tmp"), kFailed);
  EXPECT_THAT(state.codes(), ElementsAre(msg::kTempFileNotCreated));
}

// The names of an opened handle begin with its process's id, those of a child that the handle passed to with the
// child's, so that processes counting from the same place make different names.
TEST_F(Status, ATemporaryNameCarriesTheIdOfTheProcessThatMakesIt) {
  UtlTempNamesBegin(gsv, collection);
  const auto name_from = [&](std::uint32_t counter) {
    record.temp_counter = counter;
    PathBuffer name;
    EXPECT_EQ(UtlTempNameReserve(gsv, collection, &name, record.paths.temp_directory, "tmp"), kOk);
    return std::string(IO_basename(name.c_str()));
  };
  const auto expected = [](pid_t process, int count) {
    std::array<char, 16> text{};
    std::snprintf(text.data(), text.size(), "t%04x%03x.tmp", static_cast<unsigned>(process) & 0xFFFFU, count);
    return std::string(text.data());
  };
  EXPECT_EQ(name_from(0x1005), expected(getpid(), 5));

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dir.write("child-name", name_from(0x1005));
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(dir.read("child-name"), expected(child, 5));
  EXPECT_THAT(state.codes(), IsEmpty());
}

TEST_F(Status, LocksBehaveAlikeDirectlyAndThroughAnApplicationsMethod) {
  using enum LockOperation;
  const std::pair<LockOperation, StatusCode> script[] = {
      {kExists, kFailed}, {kTest, kFailed},   {kLock, kFailed}, {kCreate, kOk}, {kTest, kFailed}, {kLock, kOk},
      {kCreate, kOk},     {kRemove, kFailed}, {kTest, kOk},     {kUnlock, kOk}, {kRemove, kOk},   {kRemove, kOk}};
  const std::string path = dir / "a.lck";
  std::size_t calls = 0;
  const ZumLockMethod passing_on = [](void* count, ZumLockArgs* args) {
    ++*static_cast<std::size_t*>(count);
    return ZumLockDefault(nullptr, args);
  };
  record.lock_data = &calls;
  for (const ZumLockMethod method : {ZumLockMethod{}, passing_on}) {
    record.lock_method = method;
    for (const auto& [operation, status] : script)
      EXPECT_EQ(LckDispatch(gsv, collection, path.c_str(), operation), status) << ToNumber(operation);
  }
  EXPECT_EQ(calls, std::size(script));

  record.lock_method = ZumLockNoop;
  EXPECT_EQ(LckDispatch(gsv, collection, path.c_str(), kCreate), kOk);
  EXPECT_EQ(LckDispatch(gsv, collection, path.c_str(), kTest), kFailed);
  EXPECT_FALSE(dir.has("a.lck"));
}

TEST_F(Status, AHandleLogsOneEntryAndOnlyDuringItsWork) {
  LogWrite(gsv, 1, "msg", "idle");
  gsv->locals->collection = collection;
  LogWrite(gsv, 1, "msg", "first");
  LogWrite(gsv, 1, "msg", "second");
  gsv->locals->collection = nullptr;
  EXPECT_THAT(dir.read("sysinfo.log"), MatchesRegex("\n\n... ... .. ..:..:.. ....\nmsg\\(1\\): first\n"));
}

TEST_F(Status, CleaningKeepsTheLogsLastLinesOrAllOfThem) {
  std::string log;
  while (log.size() < 3000)
    log += "entry " + std::to_string(log.size()) + "\n";
  dir.write("sysinfo.log", log);
  EXPECT_EQ(LogClean(gsv, collection), kOk);
  EXPECT_EQ(dir.read("sysinfo.log"), log);

  mode.max_log_size = 2;
  mode.min_log_size = 1;
  const std::string tail = log.substr(log.find('\n', log.size() - 1024));
  FailEach({Operation::kOpen, Operation::kRead, Operation::kWrite, Operation::kRename}, [&](const ScopedFault&) {
    dir.write("sysinfo.log", log);
    const StatusCode status = LogClean(gsv, collection);
    EXPECT_EQ(dir.read("sysinfo.log"), status == kOk ? tail : log);
  });
  EXPECT_EQ(dir.read("sysinfo.log"), tail);
}

}  // namespace
}  // namespace zum::test
