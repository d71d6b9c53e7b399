// Each file of a collection of two partitions, damaged in turn in each of five ways, and the collection then used as
// the documents show: searched, serviced until idle, searched again and given new work. Each case runs in a child
// process with a time limit. What survives is checked: every document of a sound partition is found, and no sound
// partition file is overwritten or deleted.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/collection_fixture.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

enum class Damage { kEmptied, kHalved, kCutTo10, kGarbled, kDeleted };
constexpr std::array kDamages = {Damage::kEmptied, Damage::kHalved, Damage::kCutTo10, Damage::kGarbled,
                                 Damage::kDeleted};

const char* NameOf(Damage damage) {
  switch (damage) {
    case Damage::kEmptied:
      return "emptied";
    case Damage::kHalved:
      return "halved";
    case Damage::kCutTo10:
      return "cut to 10 bytes";
    case Damage::kGarbled:
      return "garbled";
    case Damage::kDeleted:
      return "deleted";
  }
  return "?";
}

constexpr int kSecondsPerCase = 60;
constexpr int kDocumentsEach = 10;

void Apply(const fs::path& file, Damage damage) {
  const auto size = fs::file_size(file);
  switch (damage) {
    case Damage::kEmptied:
      fs::resize_file(file, 0);
      return;
    case Damage::kHalved:
      fs::resize_file(file, size / 2);
      return;
    case Damage::kCutTo10:
      fs::resize_file(file, std::min<std::uintmax_t>(size, 10));
      return;
    case Damage::kDeleted:
      fs::remove(file);
      return;
    case Damage::kGarbled:
      break;
  }
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  const std::uintmax_t from = size / 4;
  const std::uintmax_t to = std::max(from + 1, size - size / 4);
  std::uint32_t noise = 0x2545F491U ^ static_cast<std::uint32_t>(size);
  for (std::uintmax_t at = from; at < to && at < size; ++at) {
    noise = noise * 1103515245U + 12345U;
    bytes.seekp(static_cast<std::streamoff>(at));
    bytes.put(static_cast<char>(noise >> 16));
  }
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// What a case expects: the words of the partitions whose files are sound.
struct Expected {
  bool alpha = true;
  bool bravo = true;
};

struct Child {
  std::ostringstream faults;
  std::vector<std::string> messages;

  void fault(const std::string& what) { faults << what << "\n"; }
};

std::int16_t Collect(void* child, const ZumMessageArgs* message) {
  if ((message->level & (ZUM_LEVEL_FATAL | ZUM_LEVEL_ERROR | ZUM_LEVEL_WARNING)) != 0) {
    static_cast<Child*>(child)->messages.emplace_back(message->text);
  }
  if (std::string_view(message->text).find("Internal error") != std::string_view::npos) {
    static_cast<Child*>(child)->fault(std::string("internal error: ") + message->text);
  }
  return 0;
}

/// The number of documents found that hold `word`, or the search's failure.
struct Found {
  ZumStatus status = ZUM_OK;
  int count = 0;
};

Found Search(ZumSession session, const char* query) {
  auto args = ZUM_RECORD_INIT(ZumSearchNewArgs);
  args.query = query;
  args.maximum = -1;
  ZumSearch search = nullptr;
  Found found;
  found.status = ZumSearchNew(session, &search, &args);
  if (search == nullptr) return found;
  ZumDocId document = 0;
  for (std::int32_t n = 0; ZumSearchNthToDocId(search, n, &document, nullptr) == ZUM_OK; ++n)
    ++found.count;
  ZumSearchFree(search);
  return found;
}

/// A search answers with an error, with a status that says what it left out, or with all that the sound partitions
/// hold.
void CheckSearch(Child* child, ZumSession session, const Expected& expected, const char* when) {
  for (const auto& [word, sound] : {std::pair{"alpha", expected.alpha}, std::pair{"bravo", expected.bravo}}) {
    const Found found = Search(session, word);
    if (found.status < ZUM_OK || found.status == ZUM_RESULTS_INCOMPLETE) continue;
    if (sound && found.count != kDocumentsEach) {
      child->fault(std::string(when) + ": " + word + " found " + std::to_string(found.count) + " with status " +
                   std::to_string(found.status));
    }
  }
}

void UseCollection(Child* child, const std::string& path, bool threads, const Expected& expected,
                   const std::string& new_document, const std::string& damaged) {
  auto start = ZUM_RECORD_INIT(ZumSessionNewArgs);
  start.installation = InstallationPath();
  start.threaded = threads ? ZUM_YES : ZUM_NO;
  start.message_callback = Collect;
  start.message_data = child;
  ZumSession session = nullptr;
  if (ZumSessionNew(&session, &start) < ZUM_OK) return child->fault("the session did not start");

  auto open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  open.path = path.c_str();
  open.service_mode = ZUM_SERVICE_ALL;
  ZumCollection collection = nullptr;
  const ZumStatus opened = ZumCollectionOpen(session, &collection, &open);
  const auto names_damage = [&] {
    return !damaged.empty() &&
           std::any_of(child->messages.begin(), child->messages.end(),
                       [&](const std::string& text) { return text.find(damaged) != std::string::npos; });
  };
  if (collection == nullptr) {
    // A style that the partitions cannot do without: nothing can be done but to say which file it is.
    if (opened >= ZUM_OK || !names_damage()) child->fault("the open failed with " + std::to_string(opened));
  } else {
    CheckSearch(child, session, expected, "before service");
    CheckSearch(child, session, expected, "searched again");
    ZumStatus served = ZUM_OK;
    // The time limit of the case tells a loop that never ends.
    while (served == ZUM_OK)
      served = ZumService(session);
    if (served != ZUM_IDLE) child->fault("the service loop ended with " + std::to_string(served));
    CheckSearch(child, session, expected, "after service");

    if (const ZumStatus taken = SubmitItems(collection, ZUM_SUBMIT_ADD, {new_document}); taken != ZUM_OK) {
      child->fault("new work failed with " + std::to_string(taken));
    } else if (const Found found = Search(session, "charlie"); found.count != 1) {
      child->fault("the new document was found " + std::to_string(found.count) + " times");
    }
    CheckSearch(child, session, expected, "after new work");
  }
  ZumSessionFree(session);
}

/// "ok", or what went wrong, with the messages of the library.
std::string RunCase(const std::string& path, bool threads, const Expected& expected, const std::string& new_document,
                    const std::string& damaged = {}) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    alarm(kSecondsPerCase);
    Child child;
    UseCollection(&child, path, threads, expected, new_document, damaged);
    std::string text = child.faults.str();
    if (!text.empty()) {
      for (const std::string& message : child.messages)
        text += "  | " + message + (message.ends_with('\n') ? "" : "\n");
    }
    const char* at = text.data();
    for (std::size_t left = text.size(); left > 0;) {
      const ssize_t written = write(report[1], at, left);
      if (written <= 0) break;
      at += written;
      left -= static_cast<std::size_t>(written);
    }
    _exit(text.empty() ? 0 : 1);
  }
  close(report[1]);
  std::string text;
  std::array<char, 4096> buffer{};
  for (ssize_t got = 0; (got = read(report[0], buffer.data(), buffer.size())) > 0;)
    text.append(buffer.data(), static_cast<std::size_t>(got));
  close(report[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return "not run";
  if (WIFSIGNALED(status)) {
    return (WTERMSIG(status) == SIGALRM ? std::string("hung\n")
                                        : "crashed with signal " + std::to_string(WTERMSIG(status)) + "\n") +
           text;
  }
  return text.empty() && WEXITSTATUS(status) == 0 ? "ok" : text;
}

/// A newest list generation that is gone leaves recovery nothing to find: the older one is taken as it stands, and the
/// partition that only the newest named stays in parts/, out of use but untouched.
bool LosesTheNewestList(const fs::path& file, Damage damage) {
  return damage == Damage::kDeleted && file.generic_string() == "pdd/00000001.pdd";
}

class DamageTable : public ::testing::TestWithParam<bool> {};

TEST_P(DamageTable, LeavesEverySoundDocumentFoundAndEverySoundPartitionFile) {
  const bool threads = GetParam();
  TempDir dir;
  const fs::path original = dir / "original";
  {
    TestSession session(threads);
    TestCollection collection(session, dir, "original");
    std::vector<std::string> alpha;
    std::vector<std::string> bravo;
    for (int i = 0; i < kDocumentsEach; ++i) {
      alpha.push_back("alpha number " + std::to_string(i) + ".");
      bravo.push_back("bravo number " + std::to_string(i) + ".");
    }
    collection.add(alpha);
    collection.add(bravo);
    // A request that waits for the service, and the lock of a batch whose worker is gone.
    ASSERT_EQ(collection.submit(ZUM_SUBMIT_ADD, collection.write({"delta waits."}), ZUM_DEFAULT), ZUM_OK);
    dir.write("original/trans/00000009.lck", "0\n");
  }
  const std::string charlie = dir.write("charlie.txt", "charlie is new.");
  ASSERT_TRUE(fs::exists(original / "parts/00000002.did"));
  ASSERT_FALSE(fs::exists(original / "parts/00000003.ddd"));

  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(original)) {
    if (entry.is_regular_file() && entry.file_size() > 0) files.push_back(fs::relative(entry.path(), original));
  }
  std::sort(files.begin(), files.end());

  const fs::path copy = dir / "copy";
  fs::copy(original, copy, fs::copy_options::recursive);
  EXPECT_EQ(RunCase(copy, threads, {}, charlie), "ok") << "undamaged";
  int cases = 0;
  for (const fs::path& file : files) {
    for (const Damage damage : kDamages) {
      fs::remove_all(copy);
      fs::copy(original, copy, fs::copy_options::recursive);
      Apply(copy / file, damage);
      const std::string damaged = file.generic_string();
      const bool alpha_sound = !damaged.starts_with("parts/00000001.");
      const bool bravo_sound = !damaged.starts_with("parts/00000002.");
      const Expected expected = {.alpha = alpha_sound, .bravo = bravo_sound && !LosesTheNewestList(file, damage)};
      EXPECT_EQ(RunCase(copy, threads, expected, charlie, file.filename().string()), "ok")
          << file << " " << NameOf(damage);
      ++cases;

      for (const auto& [number, sound] : {std::pair{"00000001", alpha_sound}, std::pair{"00000002", bravo_sound}}) {
        for (const char* extension : {".ddd", ".did"}) {
          const fs::path table = fs::path("parts") / (std::string(number) + extension);
          if (!sound) continue;
          EXPECT_TRUE(fs::exists(copy / table) && Contents(copy / table) == Contents(original / table))
              << table << " was overwritten or removed after " << file << " " << NameOf(damage);
        }
      }
    }
  }
  EXPECT_GT(cases, 20);
}

ZUM_WITH_AND_WITHOUT_THREADS(DamageTable);

/// Searches for both words, and gives their hits.
int SearchBoth(ZumSession session, ZumStatus expected) {
  auto args = ZUM_RECORD_INIT(ZumSearchNewArgs);
  args.query = "alpha or bravo";
  ZumSearch search = nullptr;
  EXPECT_EQ(ZumSearchNew(session, &search, &args), expected);
  int hits = 0;
  for (ZumDocId document = 0; search != nullptr && ZumSearchNthToDocId(search, hits, &document, nullptr) == ZUM_OK;)
    ++hits;
  if (search != nullptr) ZumSearchFree(search);
  return hits;
}

TEST(DamagedFiles, ASearchThatLeavesDocumentsOutSaysSoEachTime) {
  TempDir dir;
  {
    TestSession session;
    TestCollection collection(session, dir);
    collection.add({"alpha one.", "alpha two.", "alpha three."});
    collection.add({"bravo one.", "bravo two."});
  }
  dir.write("c/parts/00000001.did", "junk");
  TestSession session;
  TestCollection collection(session, dir, "c", [](ZumCollectionOpenArgs& args) { args.service_mode = 0; });
  for (int round = 0; round < 3; ++round) {
    session.clear_messages();
    EXPECT_EQ(SearchBoth(session, ZUM_RESULTS_INCOMPLETE), 2) << "round " << round;
    EXPECT_TRUE(session.reported("E2-0118")) << session.complaints();
  }

  auto mark = ZUM_RECORD_INIT(ZumCollectionSetInfoArgs);
  mark.state = ZUM_STATE_REPAIR;
  ASSERT_EQ(ZumCollectionSetInfo(collection, &mark), ZUM_OK);
  for (int round = 0; round < 2; ++round) {
    session.clear_messages();
    EXPECT_EQ(SearchBoth(session, ZUM_RESULTS_INCOMPLETE), 0) << "round " << round;
    EXPECT_TRUE(session.reported("E3-0057")) << session.complaints();
  }
}

}  // namespace
}  // namespace zum::test
