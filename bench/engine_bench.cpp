// Indexing made-up prose, evaluating queries over the partition that holds it, and merging word indexes.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <benchmark/benchmark.h>

#include "core/runtime/message.h"
#include "engine/doclist/kinds.h"
#include "engine/doclist/tfields.h"
#include "engine/evaluation/partition_search.h"
#include "engine/indexing/index_build.h"
#include "engine/partition/partition_set.h"
#include "engine/postings/columns.h"
#include "engine/word_merge/word_merge.h"
#include "instance.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "text/bulk/record_writer.h"
#include "text/documents/document_table.h"
#include "text_generator.h"
#include "topic/query/query.h"
#include "topic/sets/session.h"

namespace zum::bench {
namespace {

constexpr int kDocuments = 10000;
constexpr std::size_t kDocumentBytes = 2000;
constexpr DlstDriver kNoResults = {.kind = DlstKindId::kResultKey};

void Require(StatusCode status, const char* step) {
  if (status != kOk) throw std::runtime_error(std::string("cannot ") + step);
}

/// A started engine, and documents in files of their own.
class Corpus {
 public:
  // The style is copied beside the parts directory because tables made in parts name it as
  // "../style/...". The session, the partition set and the document list kinds are then started in
  // that order, and a failure in any step throws.
  Corpus() {
    std::filesystem::copy(ZUM_HOME "/style", directory_.path() + "/style");
    std::filesystem::create_directory(directory_.path() + "/parts");
    for (int i = 0; i < kDocuments; ++i) {
      const std::string text = generator_.text(kDocumentBytes);
      files_.push_back(directory_.write(std::to_string(i), text));
      bytes_ += static_cast<std::int64_t>(text.size());
    }
    // Sets a mask with one bit for each level, so that only the errors and warnings are switched
    // on.
    MSG_set_levels(gsv(), 1U << ToNumber(MessageLevel::kError) | 1U << ToNumber(MessageLevel::kWarning));
    Require(KsvOpen(gsv(), nullptr), "open the session");
    Require(PrtSetLoad(gsv(), {}), "make the partition set");
    Require(DlstRegisterKinds(gsv(), kNoResults), "start the document lists");
  }
  // The members still exist while this body runs, so the engine is live for each of these calls.
  ~Corpus() {
    DlfdTerm(gsv());
    DlstCleanup(gsv());
    PrtSetFree(gsv());
    KsvClose(gsv());
  }
  Corpus(const Corpus&) = delete;
  Corpus& operator=(const Corpus&) = delete;

  GlobalState* gsv() const { return instance_.gsv(); }
  std::int64_t bytes() const { return bytes_; }

  /// Makes a document table of the files, and returns the path of its partition.
  std::string list(const std::vector<std::string>& files) {
    // The counter gives every call a fresh path, the first ending in "parts/1", so a table never
    // meets the files of an earlier one.
    std::string path = directory_.path() + "/parts/" + std::to_string(++partitions_);
    ScopedQdb ddd(gsv());
    Require(ddd.create((path + ".ddd").c_str(), "../style/style.ddd", QdbOpenFlag::kDeferIndexes), "make a table");
    Require(DddStampSet(gsv(), ddd.get(), 1), "stamp the table");
    const FileColumns columns = MetaFieldColumns(gsv(), ddd.get(), FieldNameForm::kField, kTextField).value();
    // Rows count from 0 and document ids from 1, so 10,000 files get the ids 1 to 10,000; the run
    // given in partition() begins at 1 to match. The row moves on only in the last of the three
    // stores.
    RecNo row = 0;
    for (const std::string& file : files) {
      Require(QDBN_write_string(gsv(), ddd.get(), kKeyField, row, file.c_str()), "store a key");
      Require(QDBN_set_int(gsv(), ddd.get(), kDocIdField, row, row + 1), "store an id");
      Require(MetaStoreFileRef(gsv(), ddd.get(), row++, file.c_str(), columns), "store a file's name");
    }
    Require(ddd.close(), "close the table");
    return path;
  }
  std::string list() { return list(files_); }

  /// Returns the file's full path.
  std::string write(std::string_view name, std::string_view text) const { return directory_.write(name, text); }

  void index(const std::string& path, std::uint32_t occurrences_per_pass = 0) const {
    const std::string ddd = path + ".ddd";
    const std::string did = path + ".did";
    // The job holds bare pointers into the two strings above, which must outlive it.
    FwiJob job = {.ddd_path = ddd.c_str(), .did_path = did.c_str(), .occurrences_per_pass = occurrences_per_pass};
    Require(FwiBuild(gsv(), &job), "index");
    FwiFree(gsv(), &job);
  }

  // Lists and indexes the whole corpus at the first call and keeps the opened partition, so all
  // the search cases share one.
  Partition* partition() {
    if (partition_ == nullptr) {
      const std::string path = list();
      index(path);
      const DocIdRun ids = {1, kDocuments};
      Require(PrtNew(gsv(), &partition_, {.path = path.c_str(), .need = PrtNeed::kEverything, .runs = {&ids, 1}}),
              "open the partition");
    }
    return partition_;
  }

  /// Puts the word of that rank in place of each number after a '%'.
  std::string with_words(std::string query) const {
    for (std::size_t at = 0; (at = query.find('%')) != std::string::npos;) {
      std::size_t digits = 0;
      // For "%30*" the number ends at the star: two digits are read, three characters are replaced
      // and the star stays behind the word. A '%' with no number after it makes stoul throw.
      const std::string& word = generator_.word(std::stoul(query.substr(at + 1), &digits));
      query.replace(at, digits + 1, word);
    }
    return query;
  }

 private:
  // Members are destroyed in reverse order, so the instance ends before the directory that holds
  // its files is removed.
  ScratchDirectory directory_;
  Instance instance_;
  TextGenerator generator_;
  std::vector<std::string> files_;
  std::int64_t bytes_ = 0;
  int partitions_ = 0;
  Partition* partition_ = nullptr;
};

// Built at the first use and kept until the process exits, because the benchmark library may call
// a case several times while it settles the number of iterations.
Corpus& SharedCorpus() {
  static Corpus corpus;
  return corpus;
}

void IndexText(benchmark::State& state) {
  Corpus& corpus = SharedCorpus();
  while (state.KeepRunning()) {
    // Each iteration indexes a new partition, and making its document table stays out of the time.
    state.PauseTiming();
    const std::string path = corpus.list();
    state.ResumeTiming();
    corpus.index(path);
  }
  state.SetBytesProcessed(state.iterations() * corpus.bytes());
}

void Search(benchmark::State& state, const char* query) {
  Corpus& corpus = SharedCorpus();
  GlobalState* gsv = corpus.gsv();
  Partition* partition = corpus.partition();
  TopicId topic = kNoTopic;
  TField* field = nullptr;
  // Parsing and compiling happen once, before the loop; only starting, running, counting and
  // freeing a search are timed.
  Require(TopParseBplus(gsv, nullptr, &topic, corpus.with_words(query).c_str(), nullptr), "parse");
  Require(DlfdNew(gsv, "", {.kind = TFieldKind::kComputed, .tree = topic, .width = VectorKind::kScore}, &field),
          "compile");
  const RetPartRequest request = {.query = {field->name()}};
  while (state.KeepRunning()) {
    RetPart* part = nullptr;
    Require(RetPartNew(gsv, &part, &request, partition), "start a search");
    Require(RetPartSearch(gsv, part), "search");
    // A score of zero means no match: 9,990 zeros among 10,000 scores give 10 hits. This needs one
    // score for each document.
    state.counters["hits"] = static_cast<double>(kDocuments - std::count(part->scores.begin(), part->scores.end(), 0));
    RetPartFree(gsv, part);
  }
  // The field was compiled from the topic and the request refers to it by name, so it goes after
  // the last search and before the topic.
  DlfdRelease(gsv, field->name());
  TopFreeQuery(gsv, topic);
}

/// Seven letters, which differ for any two numbers, in an order that has nothing to do with theirs.
std::string DistinctWord(std::uint32_t number) {
  // The multiplier is odd, so different numbers give different 32-bit codes, and seven letters can
  // tell 26^7, about 8.03 billion, codes apart, more than the 4.29 billion there are. The lowest
  // digit comes first: 0 gives "aaaaaaa" and 1 gives "ddeskpi".
  std::uint32_t code = number * 2654435761U;
  std::string word;
  for (int i = 0; i < 7; ++i, code /= 26)
    word += static_cast<char>('a' + code % 26);
  return word;
}

/// A size that the kernel tells of the process, such as "VmHWM:", in megabytes.
double ProcessMegabytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    // The number is read past the leading blanks and up to " kB", so 204800 kB gives 200. The key
    // needs its colon, and a missing key gives 0.
    if (line.starts_with(key)) return std::stod(line.substr(key.size())) / 1024;
  }
  return 0;
}

/// Partitions of `state.range(0)` words each, of which each shares a quarter with the next.
void MergeManyWords(benchmark::State& state) {
  constexpr int kPartitions = 4;
  constexpr std::uint32_t kWordsPerDocument = 1000;
  Corpus& corpus = SharedCorpus();
  GlobalState* gsv = corpus.gsv();
  const auto words = static_cast<std::uint32_t>(state.range(0));
  std::vector<std::string> dids;
  for (int partition = 0; partition < kPartitions; ++partition) {
    std::vector<std::string> files;
    // With 250,000 words the partitions start at 0, 187,500, 375,000 and 562,500, so neighbours
    // share 62,500 words and all four hold 812,500 different ones.
    const std::uint32_t first = partition * words / 4 * 3;
    for (std::uint32_t start = 0; start < words; start += kWordsPerDocument) {
      std::string text;
      for (std::uint32_t i = start; i < std::min(words, start + kWordsPerDocument); ++i)
        text.append(DistinctWord(first + i)).append(" ");
      files.push_back(corpus.write("m" + std::to_string(partition) + "-" + std::to_string(start), text));
    }
    const std::string path = corpus.list(files);
    // Each word stands once in its partition, so the figure passed is twice the occurrences there
    // are.
    corpus.index(path, 2 * words);
    dids.push_back(path + ".did");
  }
  // Filled only once dids is complete, since a growing vector could move the strings that these
  // pointers refer to.
  std::vector<const char*> sources;
  for (const std::string& did : dids)
    sources.push_back(did.c_str());

  int merges = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ScopedQdb target(gsv);
    const std::string path = dids.front() + ".merged" + std::to_string(++merges) + ".did";
    Require(target.create(path.c_str(), "../style/style.did"), "make a word index");
    // From here on, the kernel counts the highest use of memory anew.
    std::ofstream("/proc/self/clear_refs") << "5";
    const double before = ProcessMegabytes("VmRSS:");
    state.ResumeTiming();
    Require(MrgRun(gsv, {.target = target.get(), .sources = sources}), "merge");
    state.PauseTiming();
    // Read before the close, so that the peak covers the merge alone.
    state.counters["peak_MB_above_start"] = ProcessMegabytes("VmHWM:") - before;
    state.counters["words"] = QDBN_count(gsv, target.get(), kFwWordField);
    Require(target.close(), "close the merged index");
    // The pause at the top of the loop needs a running timer.
    state.ResumeTiming();
  }
}

BENCHMARK(IndexText)->Unit(benchmark::kMillisecond);
BENCHMARK(MergeManyWords)->Arg(250000)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Search, RareWord, "<many><word>%5000")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, CommonWord, "<many><word>%0")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, RarePhrase, "<many><phrase>(<word>%0, <word>%500)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, CommonPhrase, "<many><phrase>(<word>%0, <word>%1)")->Unit(benchmark::kMicrosecond);
// The same phrase as CommonPhrase without the many operator, so the two times show what that
// operator costs.
BENCHMARK_CAPTURE(Search, FirstMatchPhrase, "<phrase>(<word>%0, <word>%1)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, Near, "<near>(<word>%5, <word>%20)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, Prefix, "<many><wildcard>%30*")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, Suffix, "<many><wildcard>*%30")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, Accrue, "<accrue>(<many><stem>%10, <many><stem>%100, <many><stem>%1000)")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zum::bench
