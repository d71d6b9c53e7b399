// Collections through the C interface, as an application uses them: how the indexing rate holds up as a collection
// grows, how a rare word's search time follows the partitions rather than the documents, and whether many searches
// in one session leave its memory as it was.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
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

/// A figure of the process's memory, in kilobytes: "VmRSS" for the resident set, "VmHWM" for its peak.
long StatusKilobytes(const char* key) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  const std::string format = std::string(key) + ": %ld kB";
  char line[256];
  long kilobytes = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, format.c_str(), &kilobytes) == 1) break;
  }
  std::fclose(status);
  return kilobytes;
}

long ResidentKilobytes() { return StatusKilobytes("VmRSS"); }

/// Starts the peak of the resident set again from the present resident set.
void ResetPeakMemory() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (refs == nullptr || std::fputs("5", refs) < 0 || std::fclose(refs) != 0)
    throw std::runtime_error("cannot reset the peak of the resident set");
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

// The scale cases: a million documents of about 300 bytes, each a file, in the default mode. Every document ends with
// the same words, so that some words are in all of them; the last also holds `kRareWord`. The generated words of so
// short a document are too few for the commonest to have the longest lists that a full partition can make, so "ox"
// stands 16 times in each: a million occurrences in a partition of 64,000 documents.

constexpr int kMillion = 1000000;
constexpr const char* kEveryDocument = "\nQuartz jukebox, ox ox ox ox ox ox ox ox ox ox ox ox ox ox ox ox yardstick.\n";
constexpr const char* kEveryDocumentPhrase = "\"quartz\" \"jukebox\"";
constexpr int kDocumentsPerDirectory = 1000;

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The processor time of the process so far, in its own code and in the system's, in seconds.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// A collection of generated documents, with the generator's count of the documents that hold each word.
class ScaleCollection {
 public:
  /// Writes `count` documents; `style`, when given, is written as the collection's policy file before it is made.
  explicit ScaleCollection(int count, const char* policy = nullptr)
      : count_(count), generator_(), census_(generator_.word(0), generator_.word(1)) {
    for (int i = 0; i < count; ++i) {
      if (i % kDocumentsPerDirectory == 0) std::filesystem::create_directories(directory(i / kDocumentsPerDirectory));
      std::string text = generator_.text(kSmallDocumentBytes - std::strlen(kEveryDocument)) + kEveryDocument;
      if (i == count - 1) text += kRareWord;
      census_.add(text);
      std::ofstream file(key(i), std::ios::binary);
      if (!(file << text)) throw std::runtime_error("cannot write " + key(i));
    }
    if (policy != nullptr) {
      std::filesystem::copy(ZUM_HOME "/style", files_.path() + "/style");
      std::filesystem::remove(files_.path() + "/style/style.plc");
      std::ofstream(files_.path() + "/style/style.plc") << policy;
    }
    auto start = ZUM_RECORD_INIT(ZumSessionNewArgs);
    start.installation = ZUM_HOME;
    start.threaded = ZUM_NO;
    Require(ZumSessionNew(&session_, &start), "start");
    auto open = ZUM_RECORD_INIT(ZumCollectionOpenArgs);
    const std::string path = files_.path() + "/collection";
    const std::string style = files_.path() + "/style";
    open.path = path.c_str();
    open.create = ZUM_YES;
    if (policy != nullptr) open.style_directory = style.c_str();
    open.service_mode = ZUM_SERVICE_INDEX | ZUM_SERVICE_DELETE;
    Require(ZumCollectionOpen(session_, &collection_, &open), "open the collection");
  }
  ~ScaleCollection() {
    ZumCollectionClose(collection_);
    ZumSessionFree(session_);
  }
  ScaleCollection(const ScaleCollection&) = delete;
  ScaleCollection& operator=(const ScaleCollection&) = delete;

  const TextGenerator& generator() const { return generator_; }
  const WordCensus& census() const { return census_; }

  /// Indexes every document, in the largest submissions there are, and answers the documents a second, of the time
  /// that passed and of the processor time that the process took.
  std::pair<double, double> index() {
    const auto start = std::chrono::steady_clock::now();
    const double processor_start = ProcessorSeconds();
    std::vector<std::string> keys;
    std::vector<const char*> items;
    for (int done = 0; done < count_; done += ZUM_MAX_SUBMIT_ITEMS) {
      keys.clear();
      items.clear();
      for (int i = done; i < std::min(count_, done + ZUM_MAX_SUBMIT_ITEMS); ++i)
        keys.push_back(key(i));
      for (const std::string& key : keys)
        items.push_back(key.c_str());
      auto submit = ZUM_RECORD_INIT(ZumCollectionSubmitArgs);
      submit.kind = ZUM_SUBMIT_ADD;
      submit.count = static_cast<std::uint32_t>(items.size());
      submit.items = items.data();
      submit.queue = ZUM_RUN_AT_ONCE;
      Require(ZumCollectionSubmit(collection_, &submit), "index");
    }
    return {count_ / SecondsSince(start), count_ / (ProcessorSeconds() - processor_start)};
  }

  void optimize(std::uint16_t options) {
    auto args = ZUM_RECORD_INIT(ZumAdminOptimizeArgs);
    args.collection = collection_;
    args.options = options;
    Require(ZumAdminOptimize(session_, &args), "optimize");
  }

  void set_mode(const char* mode) {
    auto args = ZUM_RECORD_INIT(ZumCollectionSetInfoArgs);
    args.mode = mode;
    Require(ZumCollectionSetInfo(collection_, &args), "change the mode");
  }

  /// The partitions in use: those that a merge has replaced keep their files, with a merge marker, for a while.
  int partitions() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(files_.path() + "/collection/parts")) {
      std::filesystem::path marker = entry.path();
      count += entry.path().extension() == ".did" && !std::filesystem::exists(marker.replace_extension(".mrg"));
    }
    return count;
  }

  /// The documents that a search finds, with those beyond its maximum of results.
  int found(const std::string& query) const {
    ZumSearch search = run(query);
    auto args = ZUM_RECORD_INIT(ZumSearchGetInfoArgs);
    ZumSearchGetInfoResult* info = nullptr;
    Require(ZumSearchGetInfo(search, &args, &info), "read a search");
    const int found = info->found_count;
    ZumSearchGetInfoFree(info);
    ZumSearchFree(search);
    return found;
  }

  /// The mean time of a search with the default maximum of results, in microseconds.
  double microseconds(const std::string& query, int repeats) const {
    ZumSearchFree(run(query));
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
      ZumSearchFree(run(query));
    return SecondsSince(start) * 1e6 / repeats;
  }

  /// Checks every word's count of documents, and the phrases', against the census; answers the first that differs.
  std::string first_wrong_count() const {
    for (const auto& [word, documents] : census_.words()) {
      const int found = this->found('"' + word + '"');
      if (found != static_cast<int>(documents))
        return word + ": " + std::to_string(found) + " found of " + std::to_string(documents);
    }
    const std::string common_phrase = '"' + generator_.word(0) + "\" \"" + generator_.word(1) + '"';
    if (const int found = this->found(common_phrase); found != static_cast<int>(census_.phrase_documents()))
      return common_phrase + ": " + std::to_string(found) + " found of " + std::to_string(census_.phrase_documents());
    if (const int found = this->found(kEveryDocumentPhrase); found != count_)
      return std::string(kEveryDocumentPhrase) + ": " + std::to_string(found) + " found of " + std::to_string(count_);
    return {};
  }

 private:
  std::string directory(int number) const { return files_.path() + "/documents/" + std::to_string(number); }
  std::string key(int i) const {
    return directory(i / kDocumentsPerDirectory) + "/" + std::to_string(i % kDocumentsPerDirectory);
  }

  ZumSearch run(const std::string& query) const {
    auto args = ZUM_RECORD_INIT(ZumSearchNewArgs);
    args.query = query.c_str();
    ZumSearch search = nullptr;
    ZumSearchNew(session_, &search, &args);
    if (search == nullptr) throw std::runtime_error("cannot search for " + query);
    return search;
  }

  ScratchDirectory files_;
  int count_;
  TextGenerator generator_;
  WordCensus census_;
  ZumSession session_ = nullptr;
  ZumCollection collection_ = nullptr;
};

/// The three searches whose times are given at each stage: a rare word, a common one and a phrase of common words.
void TimeSearches(benchmark::State& state, const ScaleCollection& collection, const std::string& stage) {
  const TextGenerator& words = collection.generator();
  state.counters[stage + "_partitions"] = collection.partitions();
  state.counters[stage + "_rare_us"] = collection.microseconds(kRareWord, 200);
  state.counters[stage + "_common_us"] = collection.microseconds('"' + words.word(0) + '"', 5);
  state.counters[stage + "_phrase_us"] =
      collection.microseconds('"' + words.word(0) + "\" \"" + words.word(1) + '"', 5);
}

// A million documents indexed, then merged into the fewest partitions that can hold them; every word keeps all its
// documents. The peaks of memory are those of the resident set of the whole process during each step.
void MillionDocuments(benchmark::State& state) {
  for (auto _ : state) {
    std::pair<double, double> small_rates;
    {
      ScaleCollection small(20000);
      small_rates = small.index();
    }
    ScaleCollection collection(kMillion);
    const long before_indexing = ResidentKilobytes();
    ResetPeakMemory();
    const auto [rate, processor_rate] = collection.index();
    state.counters["documents_per_second"] = rate;
    state.counters["rate_of_20000"] = small_rates.first;
    state.counters["rate_ratio"] = rate / small_rates.first;
    // On a busy machine the time that passes follows the load; the processor time, less so.
    state.counters["processor_rate_ratio"] = processor_rate / small_rates.second;
    state.counters["index_peak_mb"] = static_cast<double>(StatusKilobytes("VmHWM")) / 1024;
    state.counters["resident_before_mb"] = static_cast<double>(before_indexing) / 1024;
    TimeSearches(state, collection, "indexed");
    ResetPeakMemory();
    const auto start = std::chrono::steady_clock::now();
    collection.optimize(ZUM_OPTIMIZE_MERGE);
    state.counters["merge_seconds"] = SecondsSince(start);
    state.counters["merge_peak_mb"] = static_cast<double>(StatusKilobytes("VmHWM")) / 1024;
    TimeSearches(state, collection, "merged");
    if (const std::string wrong = collection.first_wrong_count(); !wrong.empty())
      state.SkipWithError(("a count differs after the merge: " + wrong).c_str());
  }
}

// The searches of a million documents in 250, 50 and 16 partitions, and of a sixteenth of them in one.
void PartitionsOfAMillion(benchmark::State& state) {
  constexpr const char* kSpreadPolicy =
      "$control: 1\npolicy:\n{\n  mode: DEFAULT\n  {\n    instances_floor: 4000000\n    instances_ceiling: 4000000\n  "
      "}\n"
      "  mode: SPREAD\n  {\n    inherit: DEFAULT\n    goaldocs: 20000\n    merge_maxdocs: 20000\n    merge_fully: 1\n"
      "    merge_parts: 1\n  }\n}\n";
  for (auto _ : state) {
    {
      ScaleCollection sixteenth(kMillion / 16);
      sixteenth.index();
      sixteenth.optimize(ZUM_OPTIMIZE_MERGE);
      TimeSearches(state, sixteenth, "sixteenth");
    }
    ScaleCollection collection(kMillion, kSpreadPolicy);
    collection.index();
    TimeSearches(state, collection, "indexed");
    collection.set_mode("SPREAD");
    collection.optimize(ZUM_OPTIMIZE_DEFRAGMENT);
    TimeSearches(state, collection, "spread");
    collection.set_mode("DEFAULT");
    collection.optimize(ZUM_OPTIMIZE_MERGE);
    TimeSearches(state, collection, "merged");
  }
}

/// Whether the benchmark filter of the command line names a case: the scale cases run only when asked for.
bool Asked(const char* name) {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string argument;
  while (std::getline(in, argument, '\0')) {
    if (argument.starts_with("--benchmark_filter=") && argument.find(name) != std::string::npos) return true;
  }
  return false;
}

[[maybe_unused]] const bool kScaleCases = [] {
  if (Asked("MillionDocuments"))
    benchmark::RegisterBenchmark("MillionDocuments", MillionDocuments)->Iterations(1)->Unit(benchmark::kSecond);
  if (Asked("PartitionsOfAMillion"))
    benchmark::RegisterBenchmark("PartitionsOfAMillion", PartitionsOfAMillion)->Iterations(1)->Unit(benchmark::kSecond);
  return true;
}();

}  // namespace

BENCHMARK(IndexSmallDocuments)->Arg(20000)->Arg(200000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(RareWord)->Arg(20000)->Arg(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ManySearches)->Iterations(1000000)->Unit(benchmark::kMicrosecond);

}  // namespace zum::bench
