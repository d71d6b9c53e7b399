// A collection whose files have been cut short or garbled still opens to an error or to answers: never a crash, a
// hang, an exit of the process or an internal error.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "support/collection_fixture.h"
#include "support/search_fixture.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

// Builds a small collection, then for each of its files and each kind of damage makes a fresh
// copy, spoils that one file and runs a whole session on the copy in a forked child. The child's
// exit code carries the result back, and the parent turns that code, or the signal that ended the
// child, into a phrase the test can match. An undamaged copy is tried first, as the baseline.
enum class Damage { kEmptied, kHalved, kGarbled };

constexpr int kSecondsToAnswer = 60;
// Stays below kAnswered, as do codes such as 1, so an exit made inside the library is not taken
// for an answer.
constexpr int kInternalError = 3;
constexpr int kAnswered = 10;  ///< With the number of hits read added.

void Apply(const fs::path& file, Damage damage) {
  const auto size = fs::file_size(file);
  if (damage == Damage::kEmptied || damage == Damage::kHalved) {
    fs::resize_file(file, damage == Damage::kEmptied ? 0 : size / 2);
    return;
  }
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  // Seeding with the size makes the damage repeatable for a file of the same length.
  std::mt19937 random(static_cast<std::uint32_t>(size));
  // Starts at offset 0 to 15 and steps 1 to 64 bytes, so about one byte in 32 is overwritten and
  // the length stays the same. An empty file is left as it is.
  for (std::uintmax_t at = random() % 16; at < size; at += 1 + random() % 64) {
    bytes.seekp(static_cast<std::streamoff>(at));
    bytes.put(static_cast<char>(random()));
  }
}

std::int16_t CountInternalErrors(void* count, const ZumMessageArgs* message) {
  if (std::string_view(message->text).find("Internal error") != std::string_view::npos) ++*static_cast<int*>(count);
  return 0;
}

/// Opens, services, searches and reads with hits, as an application would, and tells how that went.
int UseCollection(const std::string& path) {
  int hits = 0;
  int internal_errors = 0;
  auto start = ZUM_RECORD_INIT(ZumSessionNewArgs);
  start.installation = InstallationPath();
  start.threaded = ZUM_NO;
  start.message_callback = CountInternalErrors;
  start.message_data = &internal_errors;
  ZumSession session = nullptr;
  if (ZumSessionNew(&session, &start) < ZUM_OK) return kInternalError;

  auto open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  open.path = path.c_str();
  open.service_mode = kPlainService;
  // A refused open is an acceptable result: it leaves hits at 0 and ends as "answered with 0
  // hits".
  if (ZumCollectionOpen(session, nullptr, &open) >= ZUM_OK) {
    for (int slice = 0; slice < 100 && ZumService(session) == ZUM_OK; ++slice) {
    }
    auto query = ZUM_RECORD_INIT(ZumSearchNewArgs);
    query.query = "kitten or dog";
    ZumSearch search = nullptr;
    ZumSearchNew(session, &search, &query);
    ZumDocId document = 0;
    std::uint8_t score = 0;
    for (std::int32_t n = 0; search != nullptr && ZumSearchNthToDocId(search, n, &document, &score) == ZUM_OK; ++n) {
      auto map = ZUM_RECORD_INIT(ZumDocMapArgs);
      map.document = document;
      ZumDocMapResult* key = nullptr;
      if (ZumDocMap(session, &map, &key) == ZUM_OK) ZumDocMapFree(key);
      // Counted before the stream is opened, so a hit whose text cannot be read still counts.
      ++hits;

      auto args = ZUM_RECORD_INIT(ZumDocStreamNewArgs);
      args.kind = ZUM_STREAM_HITS;
      args.search = search;
      args.document = document;
      ZumDocStream stream = nullptr;
      if (ZumDocStreamNew(session, &stream, &args) != ZUM_OK) continue;
      const auto read = ZUM_RECORD_INIT(ZumDocStreamReadArgs);
      for (bool ended = false; !ended;) {
        ZumDocStreamReadResult* piece = nullptr;
        ZumDocStreamRead(stream, &read, &piece);
        if (piece == nullptr) break;
        for (std::uint32_t i = 0; i < piece->item_count; ++i)
          ended = ended || piece->items[i].type == ZUM_ITEM_END;
        ZumDocStreamReadFree(piece);
      }
      ZumDocStreamFree(stream);
    }
    if (search != nullptr) ZumSearchFree(search);
  }
  // Freed before the counter is read, so messages sent during the closing count too.
  ZumSessionFree(session);
  // An exit status keeps only eight bits; the cap holds the code to 110 at most. Three hits give
  // 13.
  return internal_errors == 0 ? kAnswered + std::min(hits, 100) : kInternalError;
}

/// What became of a second process that used the collection: "answered" with the number of hits, or what went wrong.
std::string Outcome(const std::string& path) {
  const pid_t child = fork();
  if (child == 0) {
    // SIGALRM ends a stuck child, which also keeps the waitpid below from blocking for good.
    alarm(kSecondsToAnswer);
    // Skips the exit handlers and buffered output inherited from the test process.
    _exit(UseCollection(path));
  }
  int status = 0;
  // The test for a failed fork comes first, since waitpid(-1) would wait for any child.
  if (child < 0 || waitpid(child, &status, 0) != child) return "not run";
  if (WIFSIGNALED(status))
    return WTERMSIG(status) == SIGALRM ? "hung" : "crashed with signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) == kInternalError) return "reported an internal error";
  const int code = WEXITSTATUS(status);
  return code >= kAnswered ? "answered with " + std::to_string(code - kAnswered) + " hits"
                           : "exited with " + std::to_string(code);
}

TEST(DamagedFiles, GiveAnErrorOrAnAnswerAndNeverACrashAHangOrAnExit) {
  TempDir dir;
  const std::string original = dir / "original";
  {
    TestSession session;
    TestCollection collection(session, dir, "original");
    collection.add({"A kitten met a dog.", "Kittens, kittens.", "The dog slept by the old house."});
    ASSERT_EQ(TestSearch(session, "kitten").keys().size(), 2U);
  }

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(original)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), original));
  }
  ASSERT_GT(files.size(), 8U);

  const std::string copy = dir / "copy";
  fs::copy(original, copy, fs::copy_options::recursive);
  // One document has both words, one only "kittens" and one only "dog", hence three.
  ASSERT_EQ(Outcome(copy), "answered with 3 hits");
  for (const fs::path& file : files) {
    for (const Damage damage : {Damage::kEmptied, Damage::kHalved, Damage::kGarbled}) {
      // Starts afresh because the last round damaged the copy and its session may have written to
      // it.
      fs::remove_all(copy);
      fs::copy(original, copy, fs::copy_options::recursive);
      Apply(copy / file, damage);
      EXPECT_THAT(Outcome(copy), ::testing::StartsWith("answered"))
          << file << " damaged in way " << static_cast<int>(damage);
    }
  }
}

}  // namespace
}  // namespace zum::test
