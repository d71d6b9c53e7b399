/*
 * Works out the score of one query on one document straight from the meaning of each operator, by
 * trying combinations of matches, with no regard to speed. BruteForceScore hands the query to a
 * Reader, whose value() descends through the combining operators and turns to leaf_score() for the
 * rest. That in turn rests on occurs(), which asks whether a query is met inside a window of
 * places, and on spans(), which lists the matches; operators over several operands go through
 * each_choice() or meet(). A window of {} stands for the whole document.
 */
#include "brute_force.h"

#include <fnmatch.h>
#include <strings.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "core/language/language.h"
#include "engine/scoring/scores.h"

namespace zum::test {
namespace {

using Spans = std::vector<Span>;
using enum Operator;

// The score 1.0 with 15 fractional bits. A product of two such values is at most 2^30 and fits
// into 32 bits before it is divided down again.
constexpr std::uint32_t kOne = 0x8000;

// Keeps a reference to the document, so it must not outlive it.
class Reader {
 public:
  Reader(GlobalState* gsv, const ModelDocument& document) : gsv_(gsv), document_(document) {}

  std::uint32_t value(const Query& query) const {
    // A leaf scores 0 to 100 and is scaled here: 50 becomes 16384, while 33 becomes 10813 with the
    // fraction cut off.
    if (!TpopIsCombining(query.op)) return static_cast<std::uint32_t>(leaf_score(query)) * kOne / 100;
    std::vector<std::uint32_t> values;
    for (const Query& operand : query.operands) {
      // An operand of Accrue without a weight of its own counts half.
      const bool halved = operand.link.weight == kNoWeight && query.op == kAccrue;
      const std::uint32_t plain = value(operand);
      // Negation is all or nothing: a score of 0 becomes 1.0, and even the smallest other score
      // becomes 0.
      const std::uint32_t taken = !operand.link.negate ? plain : plain == 0 ? kOne : 0;
      values.push_back(taken * TopWeightToQ15(halved ? 50 : operand.link.weight) / kOne);
    }
    // Folds from the last operand to the first. The integer divisions in Combined lose fractions,
    // so another order could give slightly different results. At least one operand is required, as
    // back() on an empty vector is undefined.
    std::uint32_t result = values.back();
    for (std::size_t i = values.size() - 1; i-- > 0;) {
      result = Combined(query.op.code, result, values[i]);
    }
    // Divides the plain sum, which may still exceed 1.0 at this point; for the remaining operators
    // the cap comes at the end.
    if (query.op == kAverage) return result / static_cast<std::uint32_t>(values.size());
    if (query.op == kComplement) return kOne - result;
    return query.op == kYesNo && result != 0 ? kOne : std::min(result, kOne);
  }

 private:
  static std::uint32_t Combined(Operator op, std::uint32_t a, std::uint32_t b) {
    if (op == kAnd) return std::min(a, b);
    if (op == kOr) return std::max(a, b);
    // Two halves give 0x8000 - 0x4000 * 0x4000 / 0x8000 = 0x6000, which is 0.75.
    if (op == kAccrue) return kOne - (kOne - a) * (kOne - b) / kOne;
    return op == kProduct ? a * b / kOne : a + b;
  }

  // The order of the tests matters: field tests and Near have scores of their own, a leaf that
  // does not occur scores 0, and without kMany a single occurrence is worth the full 100. Counting
  // is left for kMany.
  int leaf_score(const Query& query) const {
    if (TpopIsFieldOp(query.op)) return passes(query) ? 100 : 0;
    if (query.op.code == kNear) return nearness(query, {});
    if (!occurs(query, {})) return 0;
    if (!query.op.has(Modifier::kMany)) return 100;
    return TpopIsWord(query.op) ? word_score(query) : EvUtlCountScore(count(query), document_.length);
  }

  bool passes(const Query& test) const {
    // For the numeric tests the query text must be a number, or std::stoi throws.
    switch (test.op.code) {
      case kEqual:
        return document_.price == std::stoi(test.text);
      case kLess:
        return document_.price < std::stoi(test.text);
      case kGreaterOrEqual:
        return document_.price >= std::stoi(test.text);
      case kStarts:
        return document_.label.starts_with(test.text);
      default:
        return document_.label.find(test.text) != std::string::npos;
    }
  }

  std::string stem(const std::string& word) const {
    std::array<char, 64> buffer{};
    STR_stem(gsv_, buffer.data(), word.c_str(), buffer.size());
    return buffer.data();
  }

  bool stands_for(const Query& leaf, const std::string& word) const {
    const char* text = leaf.text.c_str();
    // Stems are compared without regard to case, and Soundex by its codes; kCase has an effect on
    // the wildcard comparison below alone.
    if (leaf.op.code == kStem) return strcasecmp(stem(leaf.text).c_str(), stem(word).c_str()) == 0;
    if (leaf.op.code == kSoundex)
      return gsv_->language.Soundex(gsv_, text) == gsv_->language.Soundex(gsv_, word.c_str());
    return fnmatch(text, word.c_str(), leaf.op.has(Modifier::kCase) ? 0 : FNM_CASEFOLD) == 0;
  }

  int word_score(const Query& leaf) const {
    // Groups words by the language's own ordering: spellings it holds equal share one count, and
    // the map is later walked in that order.
    const auto in_index_order = [this](const std::string& a, const std::string& b) {
      return gsv_->language.Strcmp(gsv_, a.c_str(), b.c_str()) < 0;
    };
    std::map<std::string, std::uint32_t, decltype(in_index_order)> counts(in_index_order);
    for (const PlacedText& word : document_.words) {
      if (stands_for(leaf, word.text)) ++counts[word.text];
    }
    Score score = 0;
    for (const auto& [word, occurrences] : counts) {
      const Score own = EvUtlCountScore(occurrences, document_.length);
      // The first score is taken as it is and the later ones are joined by EvScoreOr. Scoring each
      // distinct word on its own is not the same as scoring the sum of their counts.
      score = score == 0 ? own : EvScoreOr(score, own);
    }
    return score;
  }

  /// The words of all matches, of which those of a phrase do not overlap.
  std::size_t count(const Query& query) const {
    if (query.op.code == kAny) {
      std::size_t sum = 0;
      for (const Query& operand : query.operands) {
        // The occurrence test is needed because count() returns 1 for an operand that is neither a
        // word, a phrase nor Any, whether it is met or not.
        sum += occurs(operand, {}) ? count(operand) : 0;
      }
      return sum;
    }
    if (query.op.code != kPhrase) return TpopIsWord(query.op) ? spans(query, {}).size() : 1;
    Spans all = spans(query, {});
    std::sort(all.begin(), all.end(), [](Span a, Span b) { return a.first < b.first; });
    std::size_t words = 0;
    std::uint32_t free = 0;
    for (const Span match : all) {
      // Takes matches greedily from the left. For 3-4, 4-5 and 6-7 it takes the first, skips the
      // second because place 4 is used up, and takes the third: four words.
      if (match.first < free) continue;
      words += match.last - match.first + 1;
      free = match.last + 1;
    }
    return words;
  }

  /// All matches of a word, or of Any or Phrase over such.
  Spans spans(const Query& query, Span window) const {
    Spans found;
    if (query.op.code == kPhrase) {
      each_choice(query, window, [&](const Spans& choice) {
        // Finds a gap or overlap between neighbours: each match has to begin right after the place
        // where the one before it ended. Without such a break the whole run becomes one span.
        const auto apart = [](Span a, Span b) { return a.last + 1 != b.first; };
        if (std::adjacent_find(choice.begin(), choice.end(), apart) != choice.end()) return;
        found.push_back({choice.front().first, choice.back().last});
      });
    } else if (query.op.code == kAny) {
      for (const Query& operand : query.operands) {
        // The lists are simply joined, so a word that suits two operands is listed twice.
        const Spans own = spans(operand, window);
        found.insert(found.end(), own.begin(), own.end());
      }
    } else {
      for (const auto& [word, place] : document_.words) {
        // A match must lie wholly inside the window.
        if (place.first >= window.first && place.last <= window.last && stands_for(query, word)) found.push_back(place);
      }
    }
    return found;
  }

  /// Visits every way to take one match of each operand, in their order if the operator asks for that.
  void each_choice(const Query& query, Span window, const std::function<void(const Spans&)>& visit) const {
    // The matches are gathered once per operand. The number of choices is the product of their
    // counts, which suits small documents; if an operand has no match, visit is not called.
    std::vector<Spans> matches;
    for (const Query& operand : query.operands) {
      matches.push_back(spans(operand, window));
    }
    const bool ordered = query.op.has(Modifier::kOrder) || query.op.code == kPhrase;
    Spans choice;
    // A std::function and not a plain lambda, because it has to call itself by name.
    const std::function<void()> extend = [&] {
      if (choice.size() == matches.size()) return visit(choice);
      for (const Span match : matches[choice.size()]) {
        // In order means that a match begins after the one before it has ended, so overlapping
        // matches are passed over.
        if (ordered && !choice.empty() && match.first <= choice.back().last) continue;
        choice.push_back(match);
        extend();
        choice.pop_back();
      }
    };
    extend();
  }

  /// Whether all operands lie in the unit around some word, with which the first of them begins.
  bool meet(const Query& query, Span window, std::uint32_t mask, std::uint32_t reach) const {
    const auto unit_of = [&](std::uint32_t at) {
      // With word numbers, the unit reaches the given distance to both sides, and std::min keeps
      // the subtraction from going below 0. Otherwise the upper bits of a place name its unit:
      // with mask 0xFFFFFF00, place 0x10203 lies in 0x10200 to 0x102FF.
      const Span unit =
          document_.word_numbers ? Span{at - std::min(at, reach), at + reach} : Span{at & mask, at | ~mask};
      // Clipped to the window, so that a unit inside a zone cannot reach out of it. If the two do
      // not meet, the span is reversed and nothing fits into it.
      return Span{std::max(unit.first, window.first), std::min(unit.last, window.last)};
    };
    const auto all_occur = [&](std::size_t from, Span unit) {
      return std::all_of(query.operands.begin() + static_cast<std::ptrdiff_t>(from), query.operands.end(),
                         [&](const Query& operand) { return occurs(operand, unit); });
    };
    bool met = false;
    if (query.op.has(Modifier::kOrder)) {
      // Just the last match needs checking against the end of the unit, since in an ordered choice
      // the others lie before it.
      each_choice(query, window,
                  [&](const Spans& choice) { met = met || choice.back().last <= unit_of(choice[0].first).last; });
    } else if (mask == 0) {
      met = all_occur(0, window);
    } else if (document_.word_numbers) {
      // The unit is centred on a match of the first operand, so that operand is present already
      // and the test starts with the second.
      for (const Span anchor : spans(query.operands[0], window)) {
        met = met || all_occur(1, unit_of(anchor.first));
      }
    } else {
      std::optional<std::uint32_t> tried;
      for (const PlacedText& word : document_.words) {
        // Words that follow each other in the same unit would repeat the same test. The exchange
        // remembers the unit and skips them; the first word gets through because an empty optional
        // equals no value.
        if (std::exchange(tried, word.place.first & mask) == (word.place.first & mask)) continue;
        met = met || all_occur(0, unit_of(word.place.first));
      }
    }
    return met;
  }

  int nearness(const Query& near, Span window) const {
    // A distance of 0 means no limit.
    const auto limit = near.distance != 0 ? static_cast<std::uint32_t>(near.distance) : UINT32_MAX;
    // Small distances are a plain yes or no, decided by meet(); larger ones are graded by how
    // close the operands come.
    if (limit <= 5) return meet(near, window, 0xFFFFFF00, limit) ? 100 : 0;
    std::optional<std::uint32_t> least;
    each_choice(near, window, [&](const Spans& choice) {
      const auto [low, high] =
          std::minmax_element(choice.begin(), choice.end(), [](Span a, Span b) { return a.first < b.first; });
      // Measures from the start of the first match to the start of the last, whatever their order:
      // starts at 4, 9 and 6 give 5. The smallest spread of the choices counts.
      least = std::min(least.value_or(UINT32_MAX), high->first - low->first);
    });
    return least && *least <= limit ? EvNearScore(*least, near.operands.size(), document_.word_numbers) : 0;
  }

  bool occurs(const Query& query, Span window) const {
    switch (query.op.code) {
      case kAll:
        // Mask 0 makes the unit unbounded, so the window alone limits All. The reach matters for
        // the ordered form with word numbers, where INT32_MAX leaves room to add a place without
        // wrapping round.
        return meet(query, window, 0, INT32_MAX);
      case kParagraph:
        return meet(query, window, 0xFFFF0000, 100);
      case kSentence:
        return meet(query, window, 0xFFFFFF00, 15);
      case kNear:
        return nearness(query, window) > 0;
      case kAny:
        return std::any_of(query.operands.begin(), query.operands.end(),
                           [&](const Query& operand) { return occurs(operand, window); });
      case kIn:
        return std::any_of(document_.zones.begin(), document_.zones.end(), [&](const PlacedText& zone) {
          // Narrows the window to the part inside the zone, so nested zones shrink it step by
          // step.
          const Span inside = {std::max(zone.place.first, window.first), std::min(zone.place.last, window.last)};
          // Looks for the zone's name inside the query text, so one query can name several zones.
          return query.text.find(zone.text) != std::string::npos && occurs(query.operands[0], inside);
        });
      default:
        return !spans(query, window).empty();
    }
  }

  GlobalState* gsv_;
  const ModelDocument& document_;
};

}  // namespace

int BruteForceScore(GlobalState* gsv, const Query& query, const ModelDocument& document) {
  // Rounds to the nearest hundredth, which makes up for the fraction cut off when scaling: 33
  // became 10813 and comes back as 33, and 0x6000 gives 75.
  return static_cast<int>((Reader(gsv, document).value(query) * 100 + kOne / 2) / kOne);
}

}  // namespace zum::test
