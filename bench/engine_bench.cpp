// Indexing made-up prose, and evaluating queries over the partition that holds it.

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <benchmark/benchmark.h>

#include "core/runtime/message.h"
#include "engine/doclist/kinds.h"
#include "engine/doclist/tfields.h"
#include "engine/evaluation/partition_search.h"
#include "engine/indexing/index_build.h"
#include "engine/partition/partition_set.h"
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
  Corpus() {
    std::filesystem::copy(ZUM_HOME "/style", directory_.path() + "/style");
    std::filesystem::create_directory(directory_.path() + "/parts");
    for (int i = 0; i < kDocuments; ++i) {
      const std::string text = generator_.text(kDocumentBytes);
      files_.push_back(directory_.write(std::to_string(i), text));
      bytes_ += static_cast<std::int64_t>(text.size());
    }
    MSG_set_levels(gsv(), 1U << ToNumber(MessageLevel::kError) | 1U << ToNumber(MessageLevel::kWarning));
    Require(KsvOpen(gsv(), nullptr), "open the session");
    Require(PrtSetLoad(gsv(), {}), "make the partition set");
    Require(DlstRegisterKinds(gsv(), kNoResults), "start the document lists");
  }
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

  /// Makes a document table, and returns the path of its partition.
  std::string list() {
    std::string path = directory_.path() + "/parts/" + std::to_string(++partitions_);
    ScopedQdb ddd(gsv());
    Require(ddd.create((path + ".ddd").c_str(), "../style/style.ddd", QdbOpenFlag::kDeferIndexes), "make a table");
    Require(DddStampSet(gsv(), ddd.get(), 1), "stamp the table");
    const FileColumns columns = MetaFieldColumns(gsv(), ddd.get(), FieldNameForm::kField, kTextField).value();
    RecNo row = 0;
    for (const std::string& file : files_) {
      Require(QDBN_write_string(gsv(), ddd.get(), kKeyField, row, file.c_str()), "store a key");
      Require(QDBN_set_int(gsv(), ddd.get(), kDocIdField, row, row + 1), "store an id");
      Require(MetaStoreFileRef(gsv(), ddd.get(), row++, file.c_str(), columns), "store a file's name");
    }
    Require(ddd.close(), "close the table");
    return path;
  }

  void index(const std::string& path) const {
    const std::string ddd = path + ".ddd";
    const std::string did = path + ".did";
    FwiJob job = {.ddd_path = ddd.c_str(), .did_path = did.c_str()};
    Require(FwiBuild(gsv(), &job), "index");
    FwiFree(gsv(), &job);
  }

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
      const std::string& word = generator_.word(std::stoul(query.substr(at + 1), &digits));
      query.replace(at, digits + 1, word);
    }
    return query;
  }

 private:
  ScratchDirectory directory_;
  Instance instance_;
  TextGenerator generator_;
  std::vector<std::string> files_;
  std::int64_t bytes_ = 0;
  int partitions_ = 0;
  Partition* partition_ = nullptr;
};

Corpus& SharedCorpus() {
  static Corpus corpus;
  return corpus;
}

void IndexText(benchmark::State& state) {
  Corpus& corpus = SharedCorpus();
  while (state.KeepRunning()) {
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
  Require(TopParseBplus(gsv, nullptr, &topic, corpus.with_words(query).c_str(), nullptr), "parse");
  Require(DlfdNew(gsv, "", {.kind = TFieldKind::kComputed, .tree = topic, .width = VectorKind::kScore}, &field),
          "compile");
  const RetPartRequest request = {.query = {field->name()}};
  while (state.KeepRunning()) {
    RetPart* part = nullptr;
    Require(RetPartNew(gsv, &part, &request, partition), "start a search");
    Require(RetPartSearch(gsv, part), "search");
    state.counters["hits"] = static_cast<double>(kDocuments - std::count(part->scores.begin(), part->scores.end(), 0));
    RetPartFree(gsv, part);
  }
  DlfdRelease(gsv, field->name());
  TopFreeQuery(gsv, topic);
}

BENCHMARK(IndexText)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Search, RareWord, "<many><word>%5000")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, CommonWord, "<many><word>%0")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, RarePhrase, "<many><phrase>(<word>%0, <word>%500)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, CommonPhrase, "<many><phrase>(<word>%0, <word>%1)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, FirstMatchPhrase, "<phrase>(<word>%0, <word>%1)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, Near, "<near>(<word>%5, <word>%20)")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, Prefix, "<many><wildcard>%30*")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, Suffix, "<many><wildcard>*%30")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Search, Accrue, "<accrue>(<many><stem>%10, <many><stem>%100, <many><stem>%1000)")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zum::bench
