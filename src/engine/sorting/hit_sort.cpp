// The first key sorts all hits, and each further key the runs that the keys before it left equal.

#include "engine/sorting/hit_sort.h"

#include <array>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "core/base/bytes.h"
#include "core/base/characters.h"
#include "core/containers/sort.h"
#include "core/runtime/message.h"
#include "core/tasks/task.h"
#include "engine/doclist/doc_list.h"
#include "engine/doclist/tfields.h"
#include "engine/evaluation/evaluation.h"
#include "messages/programs.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

constexpr std::size_t kShortestCountedRun = 32;
constexpr std::uint32_t kComparisonsPerYield = 512;

using Run = std::span<std::uint16_t>;

enum class ValueKind { kNone, kNumber, kText, kFloat };

/// One key, with the values of the hits read once.
struct SortCtx {
  const SortKey& key;
  TieOrder ties;
  ValueKind kind = ValueKind::kNone;
  std::vector<std::int64_t> values;  ///< By document: the number, or its place in `texts` or `floats`.
  std::string texts;
  std::vector<Qfloat> floats;
};

int CompareValues(GlobalState* gsv, const SortCtx& context, std::uint16_t first, std::uint16_t second) {
  if (context.kind == ValueKind::kNone) return 0;
  const SortKey& key = context.key;
  const std::int64_t a = context.values[first];
  const std::int64_t b = context.values[second];
  if (context.kind == ValueKind::kFloat) return QFLOAT_compare(context.floats[a], context.floats[b]);
  if (context.kind == ValueKind::kText) {
    const char* texts = context.texts.data();
    return key.compare_texts != nullptr ? key.compare_texts(texts + a, texts + b, key.datum)
                                        : Strcmp(gsv, texts + a, texts + b);
  }
  return key.compare_numbers != nullptr ? key.compare_numbers(a, b, key.datum) : (a > b) - (a < b);
}

int SortCompareHits(GlobalState* gsv, const SortCtx& context, std::uint16_t a, std::uint16_t b) {
  const int order = CompareValues(gsv, context, a, b);
  if (order != 0) return (order > 0) != context.key.flags.has(SortFlag::kDescending) ? 1 : -1;
  return context.ties == TieOrder::kAscending ? a - b : b - a;
}

/// Where the values come from.
enum class Source : bool { kMemory, kTable };

template <typename ValueOf>
void LoadValues(SortCtx* context, const RetPart& part, ValueKind kind, ValueOf value_of,
                Source source = Source::kTable) {
  context->kind = kind;
  context->values.resize(part.document_count);
  if (source == Source::kMemory) {
    for (const std::uint16_t hit : part.hits)
      context->values[hit] = value_of(hit);
    return;
  }
  // In the order of the documents, which is that of their table's files.
  std::vector<bool> is_hit(part.document_count);
  for (const std::uint16_t hit : part.hits)
    is_hit[hit] = true;
  for (std::uint16_t document = 0; document < part.document_count; ++document) {
    if (is_hit[document]) context->values[document] = value_of(document);
  }
}

void LoadColumn(GlobalState* gsv, SortCtx* context, const RetPart& part, FieldId field) {
  QdbHandle* table = part.partition->ddd;
  const QdbType type = QDBF_type(gsv, table, field);
  using enum QdbStorageKind;
  if (type.kind == kConstant || type.kind == kAutomatic || type.kind == kWorm) return;

  const ScopedSilence silence(gsv);
  if (QdbIsInteger(type.value_type)) {
    LoadValues(context, part, ValueKind::kNumber, [&](RecNo row) -> std::int64_t {
      std::int32_t number = 0;
      if (QDBF_get_int(gsv, table, field, row, &number) != kOk) return 0;
      return type.value_type == QdbValueType::kSigned ? std::int64_t{number} : static_cast<std::uint32_t>(number);
    });
  } else if (type.value_type == QdbValueType::kFloat) {
    LoadValues(context, part, ValueKind::kFloat, [&](RecNo row) {
      std::array<char, kQdbFloatBytes> bytes{};
      if (QDBF_read(gsv, table, field, row, bytes.data(), kQdbFloatBytes) != kOk) bytes = {};
      context->floats.push_back(QdbStoredValue(type.value_type, bytes.data(), kQdbFloatBytes).real);
      return std::ssize(context->floats) - 1;
    });
  } else {
    LoadValues(context, part, ValueKind::kText, [&](RecNo row) {
      decltype(DlstTypedValue::text) text;
      static_cast<void>(QDBF_get_text(gsv, table, field, row, text.data(), text.size()));
      const auto place = std::ssize(context->texts);
      context->texts.append(text.data()).push_back('\0');
      return place;
    });
  }
}

StatusCode LoadKey(GlobalState* gsv, SortCtx* context, RetPart* part) {
  const char* name = context->key.name;
  if (context->key.is_score()) {
    const auto score = [&](std::uint16_t hit) { return RankedScore(part->scores[hit]); };
    if (!part->scores.empty()) LoadValues(context, *part, ValueKind::kNumber, score, Source::kMemory);
  } else if (IsSpecialField(gsv, name, DlstSpecial::kEntryId)) {
    LoadValues(
        context, *part, ValueKind::kNumber, [](std::uint16_t hit) { return hit; }, Source::kMemory);
  } else if (IsTFieldName(name)) {
    std::vector<std::uint8_t> bytes(part->document_count);
    ZUM_TRY(DfldSrvBits(gsv, name, {.part = part, .output = bytes, .kind = ScoreKind::kScoreByte, .cache_only = true}));
    LoadValues(
        context, *part, ValueKind::kNumber, [&](std::uint16_t hit) { return bytes[hit]; }, Source::kMemory);
  } else if (const StatusCode opened = RetPartOpenTable(gsv, part, PrtTable::kDdd); opened != kNoSuchTable) {
    ZUM_TRY(opened);
    const FieldId field = QDBN_find_field(gsv, part->partition->ddd, name);
    if (field >= 0) LoadColumn(gsv, context, *part, field);
  }
  return kOk;
}

/// Keeps equal scores in their order.
void SortCountScores(const SortCtx& context, Run run) {
  const bool descending = context.key.flags.has(SortFlag::kDescending);
  const auto rank = [&](std::uint16_t hit) {
    return descending ? kMaxScore - context.values[hit] : context.values[hit];
  };
  std::array<std::size_t, kMaxScore + 1> next{};
  for (const std::uint16_t hit : run)
    ++next[rank(hit)];
  std::exclusive_scan(next.begin(), next.end(), next.begin(), std::size_t{0});
  for (const std::uint16_t hit : std::vector(run.begin(), run.end()))
    run[next[rank(hit)]++] = hit;
}

/// Each run comes in the order of its documents.
StatusCode SortRuns(GlobalState* gsv, const SortCtx& context, std::span<const Run> runs) {
  std::uint32_t comparisons = 0;
  bool stopped = false;
  const auto compare = [&](std::uint16_t a, std::uint16_t b) {
    if (++comparisons % kComparisonsPerYield == 0 && !stopped) stopped = TaskYield(gsv) != kOk;
    return SortCompareHits(gsv, context, a, b);
  };
  const bool by_score = context.key.is_score() && context.key.compare_numbers == nullptr;
  for (const Run run : runs) {
    if (context.ties == TieOrder::kDescending) std::reverse(run.begin(), run.end());
    if (context.kind == ValueKind::kNone) continue;
    if (by_score && run.size() >= kShortestCountedRun) {
      SortCountScores(context, run);
    } else {
      SORT_u16(gsv, run, compare);
    }
    if (stopped) return kFailed;
  }
  return kOk;
}

/// The runs of more than one equal value.
std::vector<Run> SplitRuns(GlobalState* gsv, const SortCtx& context, std::span<const Run> runs) {
  std::vector<Run> equals;
  for (Run rest : runs) {
    while (!rest.empty()) {
      std::size_t length = 1;
      while (length < rest.size() && CompareValues(gsv, context, rest.front(), rest[length]) == 0)
        ++length;
      if (length > 1) equals.push_back(rest.first(length));
      rest = rest.subspan(length);
    }
  }
  return equals;
}

StatusCode SortByKeys(GlobalState* gsv, const SortProg& program, RetPart* part) {
  std::vector<Run> runs = {part->hits.span()};
  for (const SortKey& key : program.keys) {
    const bool is_last = &key == &program.keys.back();
    SortCtx context = {key, is_last && !key.flags.has(SortFlag::kGrouping) ? program.ties : TieOrder::kAscending};
    ZUM_TRY(LoadKey(gsv, &context, part));
    ZUM_TRY(SortRuns(gsv, context, runs));
    if (!is_last) runs = SplitRuns(gsv, context, runs);
  }
  return kOk;
}

/// Whether the eight documents from `first`, all in the partition, are no hits, as a hit has a score of at least 1.
bool NoneOfEight(const RetPart& part, std::size_t first) {
  if (first + 8 > part.document_count) return false;
  if (!part.candidates.empty() && part.candidates[first / 8] == 0) return true;
  std::uint64_t scores = 1;
  if (!part.scores.empty()) std::memcpy(&scores, part.scores.data() + first, sizeof scores);
  return scores == 0;
}

/// Whether none of the 64 documents from `first`, all in the partition, is a hit.
bool NoneOfSixtyFour(const RetPart& part, std::size_t first) {
  if (first + 64 > part.document_count) return false;
  std::uint64_t word = 0;
  if (!part.candidates.empty()) {
    std::memcpy(&word, part.candidates.data() + first / 8, sizeof word);
    if (word == 0) return true;
  }
  std::uint64_t any = 0;
  for (std::size_t i = 0; i < 64; i += 8) {
    std::memcpy(&word, part.scores.data() + first + i, sizeof word);
    any |= word;
  }
  return any == 0;
}

/// Calls `visit` with the first and the end of each run of eight documents that may hold a hit, in ascending or
/// descending order. Documents without a score are passed over 64 or eight at a time.
template <typename Visit>
void ForEachEight(const RetPart& part, bool descending, Visit visit) {
  const std::size_t count = part.document_count;
  const std::size_t chunks = (count + 63) / 64;
  for (std::size_t step = 0; step < chunks; ++step) {
    const std::size_t chunk = (descending ? chunks - 1 - step : step) * 64;
    if (NoneOfSixtyFour(part, chunk)) continue;
    const std::size_t eights = (std::min(chunk + 64, count) - chunk + 7) / 8;
    for (std::size_t at = 0; at < eights; ++at) {
      const std::size_t first = chunk + (descending ? eights - 1 - at : at) * 8;
      if (NoneOfEight(part, first)) continue;
      if (!visit(first, std::min(first + 8, count))) return;
    }
  }
}

/// The score that each byte of the scores counts as, 0 for no hit.
std::array<Score, 256> SlotsOf(const SortProg& program) {
  std::array<Score, 256> slots{};
  for (std::size_t byte = program.minimum_score; byte < slots.size(); ++byte)
    slots[byte] = RankedScore(static_cast<std::uint8_t>(byte));
  return slots;
}

/// The bits of the candidates among the eight documents from `first`, a multiple of 8.
std::uint8_t CandidatesOfEight(const RetPart& part, std::size_t first) {
  return part.candidates.empty() ? 0xFF : part.candidates[first / 8];
}

/// The score byte of the document `first + i`, 0 when it is no candidate among `candidates`.
Score CandidateScore(const RetPart& part, std::uint8_t candidates, std::size_t first, std::size_t i) {
  return static_cast<Score>(part.scores[first + i] & -(candidates >> i & 1));
}

/// The hits of each score.
std::array<std::uint32_t, kMaxScore + 1> CountScores(const SortProg& program, const RetPart& part) {
  // A tally for each of eight documents, so that runs of one byte do not wait on each other. Where all eight are
  // candidates, as when nothing restricts a search, their bytes are tallied as they stand.
  std::array<std::array<std::uint32_t, 256>, 8> tallies{};
  const Score* scores = part.scores.data();
  ForEachEight(part, false, [&](std::size_t first, std::size_t end) {
    const std::uint8_t candidates = CandidatesOfEight(part, first);
    if (candidates == 0xFF) {
      for (std::size_t i = 0; i < end - first; ++i)
        ++tallies[i][scores[first + i]];
      return true;
    }
    for (std::size_t i = 0; i < end - first; ++i)
      ++tallies[i][CandidateScore(part, candidates, first, i)];
    return true;
  });

  const std::array<Score, 256> slots = SlotsOf(program);
  std::array<std::uint32_t, kMaxScore + 1> counts{};
  for (std::size_t byte = 1; byte < slots.size(); ++byte) {
    for (const auto& tally : tallies)
      counts[slots[byte]] += tally[byte];
  }
  counts[0] = 0;
  return counts;
}

/// The order of the plain score key, in one counting pass and one placing pass. With `kept_per_score`, the hits of
/// each score beyond that many are only counted.
StatusCode ListByScore(GlobalState* gsv, const SortProg& program, RetPart* part, std::uint32_t kept_per_score) {
  const bool best_first = program.keys[0].flags.has(SortFlag::kDescending);
  std::array<std::uint32_t, kMaxScore + 1> counts = CountScores(program, *part);
  part->hit_count = std::accumulate(counts.begin(), counts.end(), std::uint32_t{0});
  if (part->hit_count == 0) return kOk;

  // Where the listed hits of each score begin.
  std::array<std::uint32_t, kMaxScore + 1> next{};
  std::uint32_t listed = 0;
  for (int rank = 0; rank < kMaxScore; ++rank) {
    const int score = best_first ? kMaxScore - rank : rank + 1;
    next[score] = listed;
    if (kept_per_score != 0) counts[score] = std::min(counts[score], kept_per_score);
    listed += counts[score];
  }
  if (part->hits.resize(listed) != kOk) return ReportFailure(gsv, msg::kProgramOutOfMemory);

  // Ties come in the order of their documents, or in the reverse.
  const std::array<Score, 256> slots = SlotsOf(program);
  std::uint16_t* hits = part->hits.data();
  const bool descending = program.ties == TieOrder::kDescending;
  ForEachEight(*part, descending, [&](std::size_t first, std::size_t end) {
    const std::uint8_t candidates = CandidatesOfEight(*part, first);
    for (std::size_t step = 0; step < end - first; ++step) {
      const std::size_t i = descending ? end - 1 - first - step : step;
      const std::size_t document = first + i;
      const Score score = slots[CandidateScore(*part, candidates, first, i)];
      if (counts[score] == 0) continue;
      --counts[score];
      --listed;
      hits[next[score]++] = static_cast<std::uint16_t>(document);
    }
    return listed > 0;
  });
  return kOk;
}

}  // namespace

StatusCode SortPartHits(GlobalState* gsv, const SortProg& program, RetPart* part, std::uint32_t kept_per_score) {
  part->hits = {gsv, gsv->root_heap};
  part->hit_count = 0;
  if (program.no_sort || part->candidate_count == 0) return kOk;
  const bool plain_score = program.keys.size() == 1 && program.keys[0].is_score() &&
                           program.keys[0].compare_numbers == nullptr &&
                           !program.keys[0].flags.has(SortFlag::kGrouping) && !part->scores.empty();
  if (plain_score) return ListByScore(gsv, program, part, kept_per_score);
  for (std::uint16_t document = 0; document < part->document_count; ++document) {
    if (document % 8 == 0 && NoneOfEight(*part, document)) {
      document += 7;
      continue;
    }
    const bool is_hit = (part->scores.empty() || part->scores[document] >= program.minimum_score) &&
                        (part->candidates.empty() || BitTest(part->candidates.data(), document));
    if (is_hit && part->hits.push_back(document) != kOk) return ReportFailure(gsv, msg::kProgramOutOfMemory);
  }
  part->hit_count = static_cast<std::uint32_t>(part->hits.size());
  return part->hits.empty() ? kOk : SortByKeys(gsv, program, part);
}

}  // namespace zum
