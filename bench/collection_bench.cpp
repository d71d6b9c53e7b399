// Collections through the C interface, as an application uses them: how the indexing rate holds up as a collection
// grows, how a rare word's search time follows the partitions rather than the documents, and whether many searches
// in one session leave its memory as it was.

#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "instance.h"
#include "text_generator.h"
#include "zum/zum.h"

namespace zum::bench {
namespace {

constexpr std::size_t kSmallDocumentBytes = 300;
constexpr const char* kRareWord = "quixotically";

void Require(ZumStatus status, const char* step) {
  if (status < ZUM_OK) throw std::runtime_error(std::string("cannot ") + step + ": status " + std::to_string(status));
}

/// The resident memory of the process, in kilobytes.
long ResidentKilobytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kilobytes = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmRSS: %ld kB", &kilobytes) == 1) break;
  }
  std::fclose(status);
  return kilobytes;
}

/// A session and a collection of `count` small documents, each in a file of its own; the last holds `kRareWord`.
class SmallDocuments {
 public:
  explicit SmallDocuments(int count) {
    TextGenerator generator;
    for (int i = 0; i < count; ++i) {
      const std::string text = generator.text(kSmallDocumentBytes) + (i == count - 1 ? kRareWord : "");
      keys_.push_back(files_.write(std::to_string(i), text));
    }
    auto start = ZUM_RECORD_INIT(ZumSessionNewArgs);
    start.installation = ZUM_HOME;
    start.threaded = ZUM_NO;
    Require(ZumSessionNew(&session_, &start), "start");
  }
  ~SmallDocuments() { ZumSessionFree(session_); }
  SmallDocuments(const SmallDocuments&) = delete;
  SmallDocuments& operator=(const SmallDocuments&) = delete;

  /// Creates the collection and indexes every document, in the largest submissions there are.
  void index() {
    auto open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
    const std::string path = files_.path() + "/collection";
    open.path = path.c_str();
    open.create = ZUM_YES;
    open.service_mode = ZUM_SERVICE_INDEX | ZUM_SERVICE_DELETE;
    ZumCollection collection = nullptr;
    Require(ZumCollectionOpen(session_, &collection, &open), "open the collection");
    std::vector<const char*> items;
    for (const std::string& key : keys_)
      items.push_back(key.c_str());
    for (std::size_t done = 0; done < items.size(); done += ZUM_MAX_SUBMIT_ITEMS) {
      auto submit = ZUM_RECORD_INIT(ZumCollectionSubmitArgs);
      submit.kind = ZUM_SUBMIT_ADD;
      submit.count = static_cast<std::uint32_t>(std::min<std::size_t>(ZUM_MAX_SUBMIT_ITEMS, items.size() - done));
      submit.items = items.data() + done;
      submit.queue = ZUM_RUN_AT_ONCE;
      Require(ZumCollectionSubmit(collection, &submit), "index");
    }
  }

  int partitions() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(files_.path() + "/collection/parts"))
      count += entry.path().extension() == ".did" ? 1 : 0;
    return count;
  }

  /// The number of hits.
  int search(const char* query) const {
    auto args = ZUM_RECORD_INIT(ZumSearchNewArgs);
    args.query = query;
    ZumSearch search = nullptr;
    ZumSearchNew(session_, &search, &args);
    if (search == nullptr) throw std::runtime_error(std::string("cannot search for ") + query);
    int hits = 0;
    ZumDocId document = 0;
    std::uint8_t score = 0;
    while (ZumSearchNthToDocId(search, hits, &document, &score) == ZUM_OK)
      ++hits;
    ZumSearchFree(search);
    return hits;
  }

 private:
  ScratchDirectory files_;
  std::vector<std::string> keys_;
  ZumSession session_ = nullptr;
};

/// Collections indexed once, by size, for the searches.
SmallDocuments& Indexed(int count) {
  static std::map<int, std::unique_ptr<SmallDocuments>> collections;
  std::unique_ptr<SmallDocuments>& collection = collections[count];
  if (!collection) {
    collection = std::make_unique<SmallDocuments>(count);
    collection->index();
  }
  return *collection;
}

// Compare documents_per_second between the sizes: the larger should keep most of the smaller's rate.
void IndexSmallDocuments(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    SmallDocuments collection(count);
    state.ResumeTiming();
    collection.index();
  }
  state.counters["documents_per_second"] = benchmark::Counter(
      static_cast<double>(count) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * count *
                          static_cast<std::int64_t>(kSmallDocumentBytes));
}

// Compare the times between the sizes: a rare word costs a look-up in each partition, not a pass over documents.
void RareWord(benchmark::State& state) {
  SmallDocuments& collection = Indexed(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    if (collection.search(kRareWord) != 1) state.SkipWithError("the rare word is not found once");
  }
  state.counters["partitions"] = collection.partitions();
}

// The resident memory that a million searches add to a session that has searched before.
void ManySearches(benchmark::State& state) {
  SmallDocuments& collection = Indexed(20000);
  for (int i = 0; i < 1000; ++i)
    collection.search(kRareWord);
  const long before = ResidentKilobytes();
  for (auto _ : state)
    collection.search(kRareWord);
  state.counters["resident_kilobytes_added"] = static_cast<double>(ResidentKilobytes() - before);
}

}  // namespace

BENCHMARK(IndexSmallDocuments)->Arg(20000)->Arg(200000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(RareWord)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ManySearches)->Iterations(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace zum::bench
