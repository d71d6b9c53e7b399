// A collection's record and directories without a style, a gateway or partitions: enough for its queue.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collection/handles/session.h"
#include "collection/queue/transaction_log.h"
#include "collection/queue/work_files.h"
#include "collection/record/collection.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {

// The session, the record and the instance all point at the one `root` held here, so a test can
// call the queue's functions without opening a collection.
class BareCollection {
 public:
  // Failed expectations here mark the test as failed but do not stop it. The paths are assigned
  // before IdxBuildPaths, and the log is created last.
  explicit BareCollection(const TestOptions& options = {}) : state(options) {
    for (const char* name : {"style", "pdd", "parts", "assists", "work", "trans", "morgue", "temp", "topicidx"})
      std::filesystem::create_directory(dir / name);
    root.gsv = gsv;
    gsv->root = session.root = record.root = &root;
    record.session = &session;
    record.number = 1;
    record.mode = &mode;
    record.work_partitions = {gsv, state.heap()};
    record.partitions = {gsv, state.heap()};
    EXPECT_TRUE(record.path.assign(dir.path()) && record.given_path.assign(dir.path()));
    EXPECT_TRUE(record.assists.directory.assign(dir / "assists"));
    EXPECT_EQ(IdxBuildPaths(gsv, collection, {}), kOk);
    EXPECT_EQ(TrnCreate(gsv, collection), kOk);
  }
  // `root` is destroyed before `state`, so the instance must let go of it first.
  ~BareCollection() { gsv->root = nullptr; }
  // The members point at one another, and a copy would point into the original.
  BareCollection(const BareCollection&) = delete;
  BareCollection& operator=(const BareCollection&) = delete;

  void submit(SubmitType type, const std::vector<std::string>& items, const BulkRange& bulk = {}) {
    EXPECT_EQ(TrnSubmit(gsv, collection, type, items, bulk), kOk) << state.text();
  }

  TransactionLog read_log() {
    TransactionLog log;
    EXPECT_EQ(TrnRead(gsv, collection, &log), kOk) << state.text();
    return log;
  }

  // Leaves out the requests already taken and keeps the order of the log.
  static std::vector<std::string> Arguments(const TransactionLog& log) {
    std::vector<std::string> arguments;
    for (const WorkRequest& request : log.requests) {
      if (!request.taken) arguments.push_back(request.argument);
    }
    return arguments;
  }

  /// Keeps the notices of the kinds in `mask`.
  void listen(std::uint16_t mask) {
    record.notify_mask = mask;
    record.notify_data = this;
    // A lambda without captures fits the plain function pointer, so the object travels through
    // `notify_data`. Each notice is copied and stays in `notices` until the test removes it.
    record.notify = [](void* self, ZumCollectionStatusArgs* notice) -> ZumStatus {
      static_cast<BareCollection*>(self)->notices.push_back(*notice);
      return ZUM_OK;
    };
  }

  // `state` comes before the records that use its instance and heap, and so outlives them.
  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
  RootObject root{};
  SessionHandle session{};
  PolicyMode mode;
  CollectionHandle record{};
  CollectionHandle* collection = &record;
  std::vector<ZumCollectionStatusArgs> notices;
};

// Each test gets a new object, and with it a directory and log of its own.
struct BareCollectionTest : ::testing::Test, BareCollection {};

}  // namespace zum::test
