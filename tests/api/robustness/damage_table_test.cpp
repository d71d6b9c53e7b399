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
#include <functional>
#include <set>
#include <sstream>
#include <tuple>

#include "support/collection_fixture.h"
#include "support/faults.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

namespace fs = std::filesystem;

enum class Damage { kEmptied, kHalved, kCutTo10, kGarbledAtStart, kGarbled, kGarbledAtPoints, kDeleted };
constexpr std::array kDamages = {Damage::kEmptied, Damage::kHalved,          Damage::kCutTo10, Damage::kGarbledAtStart,
                                 Damage::kGarbled, Damage::kGarbledAtPoints, Damage::kDeleted};

const char* NameOf(Damage damage) {
  switch (damage) {
    case Damage::kEmptied:
      return "emptied";
    case Damage::kHalved:
      return "halved";
    case Damage::kCutTo10:
      return "cut to 10 bytes";
    case Damage::kGarbledAtStart:
      return "garbled at its start";
    case Damage::kGarbled:
      return "garbled in its middle half";
    case Damage::kGarbledAtPoints:
      return "garbled at three points of its middle";
    case Damage::kDeleted:
      return "deleted";
  }
  return "?";
}

constexpr int kSecondsPerCase = 60;
constexpr int kDocumentsEach = 10;

void Garble(std::fstream& bytes, std::uintmax_t from, std::uintmax_t to, std::uint32_t seed) {
  std::uint32_t noise = 0x2545F491U ^ seed;
  for (std::uintmax_t at = from; at < to; ++at) {
    noise = noise * 1103515245U + 12345U;
    bytes.seekp(static_cast<std::streamoff>(at));
    bytes.put(static_cast<char>(noise >> 16));
  }
}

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
    default:
      break;
  }
  std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
  const auto seed = static_cast<std::uint32_t>(size);
  if (damage == Damage::kGarbledAtStart) return Garble(bytes, 0, std::min<std::uintmax_t>(size, 64), seed);
  if (damage == Damage::kGarbled) return Garble(bytes, size / 4, std::max(size / 4 + 1, size - size / 4), seed);
  for (const std::uintmax_t eighths : {3, 4, 5}) {
    const std::uintmax_t from = size * eighths / 8;
    Garble(bytes, from, std::min(size, from + 16), seed + static_cast<std::uint32_t>(eighths));
  }
}

std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The keys of the documents that hold each word, and those of the deleted ones.
struct Keys {
  std::set<std::string> alpha;
  std::set<std::string> bravo;
  std::set<std::string> deleted;
  std::string charlie;  ///< The file of the new work.
};

/// What a case expects: the words of the partitions whose files are sound.
struct Expected {
  bool alpha = true;
  bool bravo = true;
  /// A damaged partition is left out, rather than failing the search: but for the searcher that had it open.
  bool answers = false;
};

struct Child {
  std::ostringstream faults;
  std::vector<std::string> messages;
  std::size_t errors = 0;  ///< Messages of level error or fatal.
  std::set<ZumDocId> ids;  ///< Of every hit of every search.

  void fault(const std::string& what) { faults << what << "\n"; }
};

std::int16_t Collect(void* child, const ZumMessageArgs* message) {
  if ((message->level & (ZUM_LEVEL_FATAL | ZUM_LEVEL_ERROR | ZUM_LEVEL_WARNING)) != 0) {
    static_cast<Child*>(child)->messages.emplace_back(message->text);
  }
  if ((message->level & (ZUM_LEVEL_FATAL | ZUM_LEVEL_ERROR)) != 0) ++static_cast<Child*>(child)->errors;
  if (std::string_view(message->text).find("Internal error") != std::string_view::npos) {
    static_cast<Child*>(child)->fault(std::string("internal error: ") + message->text);
  }
  return 0;
}

/// The keys of the documents found, or the search's failure.
struct Found {
  ZumStatus status = ZUM_OK;
  std::vector<std::string> keys;
  int unreadable = 0;  ///< Hits whose key cannot be read.
};

/// `restricted` searches with the word as the restriction alone, which finds every document that it lets through.
Found Search(ZumSession session, const char* query, bool restricted = false, std::set<ZumDocId>* ids = nullptr) {
  auto args = ZUM_RECORD_INIT(ZumSearchNewArgs);
  (restricted ? args.restriction_query : args.query) = query;
  args.maximum = -1;
  ZumSearch search = nullptr;
  Found found;
  found.status = ZumSearchNew(session, &search, &args);
  if (search == nullptr) return found;
  ZumDocId document = 0;
  for (std::int32_t n = 0; ZumSearchNthToDocId(search, n, &document, nullptr) == ZUM_OK; ++n) {
    if (ids != nullptr) ids->insert(document);
    auto map = ZUM_RECORD_INIT(ZumDocMapArgs);
    map.document = document;
    ZumDocMapResult* mapped = nullptr;
    if (ZumDocMap(session, &map, &mapped) == ZUM_OK && mapped != nullptr) {
      found.keys.emplace_back(mapped->key);
      ZumDocMapFree(mapped);
    } else {
      ++found.unreadable;
    }
  }
  ZumSearchFree(search);
  return found;
}

/// A search answers with an error that a message tells, with `ZUM_RESULTS_INCOMPLETE` and every document of the sound
/// partitions, or with every document. It never gives a document without the word, a deleted one, a key twice, or a
/// hit whose key cannot be read. After a repair, a damaged partition's documents are gone until they are submitted
/// again, and the search of their word finds none.
/// Each word is searched as a restriction alone first, which reads no word's scores.
void CheckSearch(Child* child, ZumSession session, const Keys& keys, const Expected& expected, const char* when) {
  for (const auto& [word, sound, holders, restricted] :
       {std::tuple{"alpha", expected.alpha, &keys.alpha, true}, std::tuple{"alpha", expected.alpha, &keys.alpha, false},
        std::tuple{"bravo", expected.bravo, &keys.bravo, true},
        std::tuple{"bravo", expected.bravo, &keys.bravo, false}}) {
    const std::size_t errors_before = child->errors;
    const Found found = Search(session, word, restricted, &child->ids);
    const std::string what = std::string(when) + ": " + (restricted ? "restricted to " : "") + word + " with status " +
                             std::to_string(found.status);
    if (found.status < ZUM_OK) {
      if (child->errors == errors_before) child->fault(what + " told no error");
      if (expected.answers) child->fault(what + " failed where it could leave the partition out");
      continue;
    }
    if (found.unreadable > 0) child->fault(what + " found " + std::to_string(found.unreadable) + " unreadable keys");
    const std::set<std::string> distinct(found.keys.begin(), found.keys.end());
    if (distinct.size() != found.keys.size()) child->fault(what + " found a key twice");
    for (const std::string& key : distinct) {
      if (!holders->contains(key)) {
        child->fault(what + " found " + (keys.deleted.contains(key) ? "the deleted " : "the stranger ") + key);
      }
    }
    const bool all = distinct.size() == holders->size();
    const bool none = distinct.empty();
    if ((found.status == ZUM_RESULTS_INCOMPLETE && sound && !all) ||
        (found.status != ZUM_RESULTS_INCOMPLETE && !all && (sound || !none))) {
      child->fault(what + " found " + std::to_string(distinct.size()) + " of " + std::to_string(holders->size()));
    }
  }
}

/// Every document's key, mapped from its id before any search has read its partition: the ids of every hit so far, and
/// more. A key that does not read soundly is told as the damage of its partition, never handed out. Where the damage is
/// in a partition's table, which leaves every document in its place, every key of a sound partition is mapped.
void CheckMap(Child* child, ZumSession session, const Keys& keys, const Expected& expected, std::size_t told_before) {
  std::set<ZumDocId> ids = child->ids;
  for (ZumDocId document = 1; document <= 100; ++document)
    ids.insert(document);
  std::set<std::string> mapped;
  for (const ZumDocId document : ids) {
    auto map = ZUM_RECORD_INIT(ZumDocMapArgs);
    map.document = document;
    ZumDocMapResult* result = nullptr;
    const ZumStatus status = ZumDocMap(session, &map, &result);
    const std::string what = "the map of " + std::to_string(document);
    if (status != ZUM_OK || result == nullptr) {
      if (status != ZUM_ERROR_NOT_FOUND) child->fault(what + " failed with " + std::to_string(status));
      continue;
    }
    const std::string key = result->key;
    ZumDocMapFree(result);
    if (!keys.alpha.contains(key) && !keys.bravo.contains(key) && !keys.deleted.contains(key)) {
      child->fault(what + " gave the stranger " + key);
    } else if (!mapped.insert(key).second) {
      child->fault(what + " gave " + key + " twice");
    }
  }
  if (!expected.answers) return;
  for (const auto& [sound, holders] :
       {std::pair{expected.alpha, &keys.alpha}, std::pair{expected.bravo, &keys.bravo}}) {
    for (const std::string& key : *holders) {
      if (mapped.contains(key)) continue;
      if (sound) child->fault("the map found no document of " + key);
      if (!sound && child->messages.size() == told_before) child->fault("the map left out " + key + " untold");
    }
  }
}

ZumSession StartSession(Child* child, bool threads) {
  auto start = ZUM_RECORD_INIT(ZumSessionNewArgs);
  start.installation = InstallationPath();
  start.threaded = threads ? ZUM_YES : ZUM_NO;
  start.message_callback = Collect;
  start.message_data = child;
  ZumSession session = nullptr;
  if (ZumSessionNew(&session, &start) < ZUM_OK) child->fault("the session did not start");
  return session;
}

/// The open collection, or null when it cannot be used, which must name the damaged file.
ZumCollection Open(Child* child, ZumSession session, const std::string& path, std::uint16_t services,
                   const std::string& damaged) {
  auto open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
  open.path = path.c_str();
  open.service_mode = services;
  ZumCollection collection = nullptr;
  const ZumStatus opened = ZumCollectionOpen(session, &collection, &open);
  const bool names_damage =
      !damaged.empty() && std::any_of(child->messages.begin(), child->messages.end(),
                                      [&](const std::string& text) { return text.find(damaged) != std::string::npos; });
  // A style that the partitions cannot do without: nothing can be done but to say which file it is.
  if (collection == nullptr && (opened >= ZUM_OK || !names_damage)) {
    child->fault("the open failed with " + std::to_string(opened));
  }
  return collection;
}

/// A searcher that has the collection open while its file is damaged, a fresh searcher, a fresh handle that maps every
/// document's key before it searches, a handle with every service
/// that serves until idle and is given new work, and a reopen.
void UseCollection(Child* child, const std::string& path, bool threads, const Keys& keys, const Expected& expected,
                   const std::function<void()>& damage, const std::string& damaged) {
  if (ZumSession session = StartSession(child, threads)) {
    if (Open(child, session, path, 0, {}) != nullptr) {
      CheckSearch(child, session, keys, {}, "before the damage");
      damage();
      CheckSearch(child, session, keys, {expected.alpha, expected.bravo}, "open during the damage");
    }
    ZumSessionFree(session);
  }
  if (ZumSession session = StartSession(child, threads)) {
    if (Open(child, session, path, 0, damaged) != nullptr) CheckSearch(child, session, keys, expected, "fresh");
    ZumSessionFree(session);
  }
  if (ZumSession session = StartSession(child, threads)) {
    const std::size_t told_before = child->messages.size();
    if (Open(child, session, path, 0, damaged) != nullptr) {
      CheckMap(child, session, keys, expected, told_before);
      CheckSearch(child, session, keys, expected, "after the map");
    }
    ZumSessionFree(session);
  }
  if (ZumSession session = StartSession(child, threads)) {
    if (ZumCollection collection = Open(child, session, path, ZUM_SERVICE_ALL, damaged)) {
      CheckSearch(child, session, keys, expected, "before service");
      ZumStatus served = ZUM_OK;
      // The time limit of the case tells a loop that never ends.
      while (served == ZUM_OK)
        served = ZumService(session);
      if (served != ZUM_IDLE) child->fault("the service loop ended with " + std::to_string(served));
      // Once served until idle, the collection is repaired: no search may fail any more, whatever file was damaged.
      Expected repaired = expected;
      repaired.answers = true;
      CheckSearch(child, session, keys, repaired, "after service");

      if (const ZumStatus taken = SubmitItems(collection, ZUM_SUBMIT_ADD, {keys.charlie}); taken != ZUM_OK) {
        child->fault("new work failed with " + std::to_string(taken));
      } else if (const Found found = Search(session, "charlie"); found.keys != std::vector{keys.charlie}) {
        child->fault("the new document was found " + std::to_string(found.keys.size()) + " times");
      }
      CheckSearch(child, session, keys, repaired, "after new work");
    }
    ZumSessionFree(session);
  }
  if (ZumSession session = StartSession(child, threads)) {
    if (Open(child, session, path, ZUM_SERVICE_ALL, damaged) != nullptr) {
      CheckSearch(child, session, keys, {expected.alpha, expected.bravo, true}, "reopened");
    }
    ZumSessionFree(session);
  }
}

/// "ok", or what went wrong, with the messages of the library.
std::string RunCase(const std::string& path, bool threads, const Keys& keys, const Expected& expected,
                    const std::function<void()>& damage, const std::string& damaged = {}) {
  int report[2];
  if (pipe(report) != 0) return "no pipe";
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    alarm(kSecondsPerCase);
    Child child;
    UseCollection(&child, path, threads, keys, expected, damage, damaged);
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
bool LosesTheNewestList(const fs::path& file, Damage damage, const std::string& newest_list) {
  return damage == Damage::kDeleted && file.generic_string() == newest_list;
}

class DamageTable : public ::testing::TestWithParam<bool> {};

TEST_P(DamageTable, LeavesEverySoundDocumentFoundAndEverySoundPartitionFile) {
  const bool threads = GetParam();
  TempDir dir;
  const fs::path original = dir / "original";
  Keys keys;
  {
    TestSession session(threads);
    TestCollection collection(session, dir, "original");
    for (const auto& [word, holders] : {std::pair{"alpha", &keys.alpha}, std::pair{"bravo", &keys.bravo}}) {
      std::vector<std::string> texts;
      for (int i = 0; i < kDocumentsEach; ++i)
        texts.push_back(std::string(word) + " number " + std::to_string(i) + ".");
      texts.push_back(std::string(word) + " is deleted.");
      std::vector<std::string> added = collection.add(texts);
      keys.deleted.insert(added.back());
      ASSERT_EQ(collection.submit(ZUM_SUBMIT_DELETE, {added.back()}), ZUM_OK);
      added.pop_back();
      holders->insert(added.begin(), added.end());
    }
    // A request that waits for the service, and the lock of a batch whose worker is gone.
    ASSERT_EQ(collection.submit(ZUM_SUBMIT_ADD, collection.write({"delta waits."}), ZUM_DEFAULT), ZUM_OK);
    dir.write("original/trans/00000009.lck", "0\n");
  }
  keys.charlie = dir.write("charlie.txt", "charlie is new.");
  ASSERT_TRUE(fs::exists(original / "parts/00000002.did"));
  ASSERT_FALSE(fs::exists(original / "parts/00000003.ddd"));

  std::vector<fs::path> files;
  std::string newest_list;
  for (const auto& entry : fs::recursive_directory_iterator(original)) {
    if (!entry.is_regular_file() || entry.file_size() == 0) continue;
    files.push_back(fs::relative(entry.path(), original));
    if (entry.path().extension() == ".pdd" && entry.path().parent_path().filename() == "pdd") {
      newest_list = std::max(newest_list, files.back().generic_string());
    }
  }
  std::sort(files.begin(), files.end());

  const fs::path copy = dir / "copy";
  fs::copy(original, copy, fs::copy_options::recursive);
  EXPECT_EQ(RunCase(copy, threads, keys, {}, [] {}), "ok") << "undamaged";
  int cases = 0;
  for (const fs::path& file : files) {
    const std::string damaged = file.generic_string();
    const bool partition_table = damaged.starts_with("parts/");
    for (const Damage damage : kDamages) {
      // Every way, for the tables of a partition; a cut, a garbled middle and a loss for the rest.
      const bool extra = damage == Damage::kGarbledAtStart || damage == Damage::kGarbledAtPoints;
      if (extra && !partition_table) continue;
      fs::remove_all(copy);
      fs::copy(original, copy, fs::copy_options::recursive);
      const bool alpha_sound = !damaged.starts_with("parts/00000001.");
      const bool bravo_sound = !damaged.starts_with("parts/00000002.");
      const Expected expected = {.alpha = alpha_sound,
                                 .bravo = bravo_sound && !LosesTheNewestList(file, damage, newest_list),
                                 .answers = partition_table};
      EXPECT_EQ(RunCase(
                    copy, threads, keys, expected, [&] { Apply(copy / file, damage); }, file.filename().string()),
                "ok")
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

/// The hits of the query, and its status.
int CountHits(ZumSession session, const char* query, ZumStatus* status) {
  auto args = ZUM_RECORD_INIT(ZumSearchNewArgs);
  args.query = query;
  ZumSearch search = nullptr;
  *status = ZumSearchNew(session, &search, &args);
  int hits = 0;
  for (ZumDocId document = 0; search != nullptr && ZumSearchNthToDocId(search, hits, &document, nullptr) == ZUM_OK;)
    ++hits;
  if (search != nullptr) ZumSearchFree(search);
  return hits;
}

/// Searches for both words, and gives their hits.
int SearchBoth(ZumSession session, ZumStatus expected) {
  ZumStatus status = ZUM_OK;
  const int hits = CountHits(session, "alpha or bravo", &status);
  EXPECT_EQ(status, expected);
  return hits;
}

/// A collection "c" of two partitions: three documents with alpha, and `second`.
void MakeTwoPartitions(const TempDir& dir, const std::vector<std::string>& second) {
  TestSession session;
  TestCollection collection(session, dir);
  collection.add({"alpha one.", "alpha two.", "alpha three."});
  collection.add(second);
}

TEST(DamagedFiles, ASearchThatLeavesDocumentsOutSaysSoEachTime) {
  TempDir dir;
  MakeTwoPartitions(dir, {"bravo one.", "bravo two."});
  dir.write("c/parts/00000001.did", "junk");
  TestSession session;
  TestCollection collection(session, dir, "c", [](ZumCollectionOpenArgs& args) { args.service_mode = 0; });
  for (int round = 0; round < 3; ++round) {
    session.clear_messages();
    EXPECT_EQ(SearchBoth(session, ZUM_RESULTS_INCOMPLETE), 2) << "round " << round;
    EXPECT_TRUE(session.reported("E2-0118")) << session.complaints();
  }

  // A search in the background meets the partition after it was made; its information, and its completion, tell.
  auto args = ZUM_RECORD_INIT(ZumSearchNewArgs);
  args.query = "alpha or bravo";
  args.background = ZUM_YES;
  ZumSearch search = nullptr;
  ASSERT_EQ(ZumSearchNew(session, &search, &args), ZUM_OK);
  const auto info_status = [&] {
    const auto ask = ZUM_RECORD_INIT(ZumSearchGetInfoArgs);
    ZumSearchGetInfoResult* info = nullptr;
    const ZumStatus status = ZumSearchGetInfo(search, &ask, &info);
    const bool finished = info != nullptr && info->progress == 1000;
    if (info != nullptr) ZumSearchGetInfoFree(info);
    return std::pair{status, finished};
  };
  session.settle();
  EXPECT_EQ(info_status(), std::pair(ZumStatus{ZUM_RESULTS_INCOMPLETE}, true)) << session.complaints();
  ZumStatus completed = ZUM_OK;
  auto ask = ZUM_RECORD_INIT(ZumSearchGetInfoArgs);
  ask.completion = [](void* status, void* result, ZumStatus told) -> std::int16_t {
    *static_cast<ZumStatus*>(status) = told;
    ZumSearchGetInfoFree(static_cast<ZumSearchGetInfoResult*>(result));
    return 0;
  };
  ask.completion_data = &completed;
  EXPECT_EQ(ZumSearchGetInfo(search, &ask, nullptr), ZUM_RESULTS_INCOMPLETE);
  EXPECT_EQ(completed, ZUM_RESULTS_INCOMPLETE);
  ZumSearchFree(search);

  auto mark = ZUM_RECORD_INIT(ZumCollectionSetInfoArgs);
  mark.state = ZUM_STATE_REPAIR;
  ASSERT_EQ(ZumCollectionSetInfo(collection, &mark), ZUM_OK);
  for (int round = 0; round < 2; ++round) {
    session.clear_messages();
    EXPECT_EQ(SearchBoth(session, ZUM_RESULTS_INCOMPLETE), 0) << "round " << round;
    EXPECT_TRUE(session.reported("E3-0057")) << session.complaints();
  }
}

/// A document table of which one key is garbled, and nothing else, read in a fresh session: by a search of the word, by
/// a search restricted to it alone, and by the map of every id before any search. Each tells the damage of the
/// partition, which later searches leave out, and none hands out the garbled key.
TEST(DamagedFiles, AGarbledKeyIsToldAsTheDamageOfItsPartitionWhereverItIsRead) {
  TempDir dir;
  std::vector<std::string> alpha;
  std::vector<std::string> bravo;
  {
    TestSession session;
    TestCollection collection(session, dir);
    alpha = collection.add({"alpha one.", "alpha two.", "alpha three."});
    bravo = collection.add({"bravo one.", "bravo two."});
  }
  const fs::path table = dir / "c/parts/00000001.ddd";
  std::string bytes = Contents(table);
  const std::size_t at = bytes.find(alpha[1] + '\0');
  ASSERT_NE(at, std::string::npos);
  const std::string garbled(alpha[1].size(), 'X');
  bytes.replace(at, garbled.size(), garbled);
  std::ofstream(table, std::ios::binary | std::ios::trunc) << bytes;

  const auto search = [](ZumSession session, bool restricted, std::vector<std::string>* keys) {
    auto args = ZUM_RECORD_INIT(ZumSearchNewArgs);
    (restricted ? args.restriction_query : args.query) = "alpha";
    args.maximum = -1;
    ZumSearch found = nullptr;
    const ZumStatus status = ZumSearchNew(session, &found, &args);
    ZumDocId document = 0;
    for (std::int32_t n = 0; found != nullptr && ZumSearchNthToDocId(found, n, &document, nullptr) == ZUM_OK; ++n) {
      auto map = ZUM_RECORD_INIT(ZumDocMapArgs);
      map.document = document;
      ZumDocMapResult* mapped = nullptr;
      keys->push_back(ZumDocMap(session, &map, &mapped) == ZUM_OK ? mapped->key : "(unreadable)");
      if (mapped != nullptr) ZumDocMapFree(mapped);
    }
    if (found != nullptr) ZumSearchFree(found);
    return status;
  };
  for (const char* first : {"search", "restricted search", "map"}) {
    SCOPED_TRACE(first);
    TestSession session;
    TestCollection collection(session, dir, "c", [](ZumCollectionOpenArgs& args) { args.service_mode = 0; });
    std::vector<std::string> keys;
    if (std::string_view(first) == "map") {
      for (ZumDocId document = 1; document <= 20; ++document) {
        auto map = ZUM_RECORD_INIT(ZumDocMapArgs);
        map.document = document;
        ZumDocMapResult* mapped = nullptr;
        const ZumStatus status = ZumDocMap(session, &map, &mapped);
        if (status == ZUM_OK) keys.emplace_back(mapped->key);
        if (mapped != nullptr) ZumDocMapFree(mapped);
        EXPECT_TRUE(status == ZUM_OK || status == ZUM_ERROR_NOT_FOUND) << document << ": " << status;
      }
      EXPECT_TRUE(std::find(keys.begin(), keys.end(), bravo[0]) != keys.end()) << session.complaints();
    } else {
      EXPECT_EQ(search(session, std::string_view(first) == "restricted search", &keys), ZUM_RESULTS_INCOMPLETE);
      EXPECT_TRUE(session.reported("E2-0118")) << session.complaints();
    }
    EXPECT_TRUE(session.reported("E2-0119")) << session.complaints();
    EXPECT_TRUE(std::find(keys.begin(), keys.end(), garbled) == keys.end()) << session.complaints();
    EXPECT_TRUE(std::find(keys.begin(), keys.end(), "(unreadable)") == keys.end()) << session.complaints();

    // The partition is left out from then on, by both kinds of search.
    for (const bool restricted : {false, true}) {
      session.clear_messages();
      keys.clear();
      EXPECT_EQ(search(session, restricted, &keys), ZUM_RESULTS_INCOMPLETE) << restricted;
      EXPECT_TRUE(keys.empty()) << restricted;
      EXPECT_TRUE(session.reported("E2-0118")) << session.complaints();
    }
  }
}

/// Each failed allocation of a search of a fresh session, in the open of a partition's tables or in a word's look-up,
/// fails the search with its error rather than leaving the partition out, and the next search finds every hit again.
TEST(DamagedFiles, AFailedAllocationInAWordsLookUpIsNoDamage) {
  TempDir dir;
  MakeTwoPartitions(dir, {"bravo one.", "alpha bravo two."});
  int memory_errors = 0;
  for (const char* query : {"alpha", "alp*", "<stem>alphas", "<soundex>alfa", "alpha <near> one"}) {
    int allocations = 0;
    int all = 0;
    for (int nth = 0; nth == 0 || nth <= allocations; ++nth) {
      TestSession session;
      TestCollection collection(session, dir, "c", [](ZumCollectionOpenArgs& args) { args.service_mode = 0; });
      ZumStatus status = ZUM_OK;
      int hits = 0;
      {
        const ScopedFault fault(kAllocations, nth);
        hits = CountHits(session, query, &status);
        allocations = std::max(allocations, fault.count());
      }
      SCOPED_TRACE(std::string(query) + ", failing allocation " + std::to_string(nth) + " of " +
                   std::to_string(allocations));
      if (nth == 0) all = hits;
      EXPECT_NE(status, ZUM_RESULTS_INCOMPLETE) << session.complaints();
      EXPECT_FALSE(session.reported("E2-0118")) << session.complaints();
      if (status >= ZUM_OK) {
        EXPECT_EQ(hits, all) << session.complaints();
      }
      memory_errors += status == ZUM_ERROR_OUT_OF_MEMORY ? 1 : 0;
      session.clear_messages();
      EXPECT_EQ(CountHits(session, query, &status), all) << session.complaints();
      EXPECT_EQ(status, ZUM_OK) << session.complaints();
    }
    EXPECT_GT(all, 0) << query;
  }
  EXPECT_GT(memory_errors, 0);
}

}  // namespace
}  // namespace zum::test
