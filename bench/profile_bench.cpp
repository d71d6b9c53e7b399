// A document scored against many stored queries of which few match: the cost should follow the document's words and
// the queries that it reaches, not the number of queries stored.

#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "zum/zum.h"

namespace zum::bench {
namespace {

constexpr int kVocabulary = 5000;  ///< Of the documents; the queries draw most words from beyond it.

std::string WordOf(int number) { return "w" + std::to_string(number); }

void ScoreDocument(benchmark::State& state) {
  ZumSessionNewArgs args = ZUM_RECORD_INIT(ZumSessionNewArgs);
  args.installation = ZUM_HOME;
  ZumSession session = nullptr;
  if (ZumSessionNew(&session, &args) != ZUM_OK) return state.SkipWithError("no session");
  Profile* profile = nullptr;
  const std::string stem = std::string(ZUM_HOME) + "/style/style";
  if (PrfCreate(session, &profile, ZUM_PARSER_PROFILE, stem.c_str()) != ZUM_OK) {
    ZumSessionFree(session);
    return state.SkipWithError("no profile");
  }

  std::mt19937 random(1);
  const auto any_word = [&](int range) { return WordOf(static_cast<int>(random() % static_cast<unsigned>(range))); };
  const auto stored = static_cast<int>(state.range(1));
  for (int i = 0; i < stored; ++i) {
    // One word in twenty is one that documents hold; the other lies beyond their vocabulary.
    const std::string a = '"' + any_word(kVocabulary * 20) + '"';
    const std::string b = '"' + any_word(kVocabulary * 20) + '"';
    std::string text;
    switch (i % 5) {
      case 0:
        text = "(And " + a + ", " + b + ")";
        break;
      case 1:
        text = "(Phrase " + a + ", " + b + ")";
        break;
      case 2:
        text = "(Near/10 " + a + ", " + b + ")";
        break;
      case 3:
        text = "(Accrue " + a + ", " + b + ", '" + any_word(kVocabulary * 20) + "')";
        break;
      default:
        text = i % 50 == 4 ? "%" + any_word(kVocabulary * 20) + "?%" : a;
    }
    ProfileQuery* query = nullptr;
    if (PrfQryNew(profile, &query, nullptr, text.c_str(), 0) != ZUM_OK) return state.SkipWithError("bad query");
  }

  const auto words = static_cast<int>(state.range(0));
  std::vector<std::string> lines;
  for (int i = 0; i < words; i += 10) {
    std::string line;
    for (int j = 0; j < 10 && i + j < words; ++j)
      line += any_word(kVocabulary) + " ";
    lines.push_back(line + ".");
  }
  std::vector<PrfTokenItem> items;
  for (const std::string& line : lines)
    items.push_back({257, {.text = line.c_str()}});

  std::int64_t matches = 0;
  for (auto _ : state) {
    ProfileQuery* match = nullptr;
    if (::PrfExecLoad(profile, items.data(), static_cast<int>(items.size())) != ZUM_OK ||
        ::PrfExecEval(profile, &match) != ZUM_OK) {
      return state.SkipWithError("failed");
    }
    for (; match != nullptr; match = match->next)
      ++matches;
  }
  state.counters["matches"] = benchmark::Counter(static_cast<double>(matches), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * words);
  PrfDestroy(profile);
  ZumSessionFree(session);
}
// Words of the document, and stored queries. The aim is that a document of 1,000 words costs with 10,000 stored queries
// at most three times what it costs with 100.
BENCHMARK(ScoreDocument)->ArgsProduct({{100, 1000}, {100, 10000}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zum::bench
