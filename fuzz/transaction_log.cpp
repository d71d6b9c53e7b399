// A collection's transaction log, read; a log that reads is written out and must read again the same.
#include "collection/queue/transaction_log.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "collection/handles/session.h"
#include "collection/queue/commit.h"
#include "collection/record/collection.h"
#include "collection/record/paths.h"
#include "core/base/task_locals.h"
#include "support/fuzz_state.h"

namespace zum::fuzz {
namespace {

/// The record of a collection without a style, a gateway or partitions: enough for its queue.
struct BareCollection {
  // The members point at each other and the shared instance points at root, so the object must
  // stay where it was built.
  BareCollection() {
    GlobalState* gsv = Instance();
    for (const char* name : {"style", "pdd", "parts", "assists", "work", "trans", "morgue", "temp", "topicidx"})
      std::filesystem::create_directories(directory + name);
    root.gsv = gsv;
    gsv->root = session.root = record.root = &root;
    record.session = &session;
    record.number = 1;
    record.mode = &mode;
    record.work_partitions = {gsv, gsv->root_heap};
    record.partitions = {gsv, gsv->root_heap};
    // The paths are built from the assigned directory, so the order counts. If any step fails,
    // ready stays false and inputs are passed over.
    ready =
        record.path.assign(directory) && record.given_path.assign(directory) && IdxBuildPaths(gsv, &record, {}) == kOk;
  }

  std::string directory = WorkDirectory() + "collection/";
  RootObject root{};
  SessionHandle session{};
  PolicyMode mode;
  CollectionHandle record{};
  bool ready = false;
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void ReadAndWrite(BareCollection& collection) {
  GlobalState* gsv = Instance();
  TransactionLog log;
  // The partitions left by an earlier read are cleared, so each read starts from an empty list.
  collection.record.work_partitions.clear();
  if (TrnRead(gsv, &collection.record, &log) != kOk) return;
  // The collection is set in the task's locals only around TrnPrepare and is reset before the
  // status is looked at, so no return leaves it behind.
  gsv->locals->collection = &collection.record;
  const StatusCode written = TrnPrepare(gsv, &collection.record, log);
  gsv->locals->collection = nullptr;
  if (written != kOk) return;

  // The comparison is between the first and the second output, not with the input, so an input
  // that is merely written differently does not count as an error.
  const std::string first = ReadFile(collection.directory + "trans/temp.trn");
  // The output takes the place of the log, so that the next TrnRead reads what was just written.
  std::filesystem::rename(collection.directory + "trans/temp.trn", collection.directory + "trans/data.trn");
  TransactionLog again;
  collection.record.work_partitions.clear();
  if (TrnRead(gsv, &collection.record, &again) != kOk) std::abort();  // What it wrote, it cannot read.
  gsv->locals->collection = &collection.record;
  if (TrnPrepare(gsv, &collection.record, again) != kOk) std::abort();
  gsv->locals->collection = nullptr;
  if (ReadFile(collection.directory + "trans/temp.trn") != first) std::abort();  // Not written back the same.
}

}  // namespace
}  // namespace zum::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zum;
  static fuzz::BareCollection collection;
  if (!collection.ready) return 0;
  fuzz::Sandbox sandbox;
  fuzz::RunWithoutLeaks([&] {
    // The body runs twice and ReadAndWrite may replace data.trn, so the input is written anew each
    // time. The old temp.trn is removed so that neither run starts with the output of another.
    fuzz::WriteInput({data, size}, "collection/trans/data.trn");
    std::filesystem::remove(collection.directory + "trans/temp.trn");
    fuzz::ReadAndWrite(collection);
  });
  return 0;
}
