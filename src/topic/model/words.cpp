/*
 * Maps the quotes of Word, Stem and Soundex to their operators and back, and decides which texts
 * may serve as names or words. Both directions read the same table, kQuotes, so they cannot
 * disagree. TopTextCheck turns down a leading quote outright, while TopWordCheck accepts one and,
 * with `allow_quote`, has QuotesFit compare it with the operator.
 */
#include "topic/model/words.h"

#include <algorithm>
#include <utility>

#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "core/values/operator_names.h"
#include "messages/topics.h"

namespace zum {

namespace {

constexpr std::pair<char, Operator> kQuotes[] = {
    {'"', Operator::kWord}, {'\'', Operator::kStem}, {'@', Operator::kSoundex}};

/// A quote and two more characters.
constexpr std::size_t kShortestQuotedText = 3;

bool HasBlank(std::string_view text) { return std::any_of(text.begin(), text.end(), TopIsBlank); }

bool QuotesFit(std::string_view text, TopicOp op) {
  const char quote = text.front();
  if (!TopIsQuoteChar(quote)) return true;
  if (op != Operator::kNone && quote != TopQuoteChar(op)) return false;
  // The closing quote may be absent: "ab with only its opening quote passes, but the same text
  // closed by an apostrophe fails.
  return text.size() >= kShortestQuotedText && (text.back() == quote || !TopIsQuoteChar(text.back()));
}

}  // namespace

TopicOp TopQuoteOp(std::string_view text) {
  for (const auto& [quote, op] : kQuotes) {
    if (text.starts_with(quote)) return op;
  }
  return Operator::kNone;
}

char TopQuoteChar(TopicOp op) {
  for (const auto& [quote, quoted_op] : kQuotes) {
    if (op.code == quoted_op) return quote;
  }
  return '\0';
}

std::string TopQuote(std::string_view text, TopicOp op) {
  if (text.empty()) return {};
  if (const char quote = TopQuoteChar(op); quote != '\0') return quote + std::string(text) + quote;
  // Only a matching pair is stripped: 'run' becomes run, while a text with one quote, or two
  // different ones, is kept whole.
  const bool quoted = text.size() >= kShortestQuotedText && TopIsQuoteChar(text.front()) && text.back() == text.front();
  return std::string(quoted ? text.substr(1, text.size() - 2) : text);
}

std::string TopArgStr(std::int32_t number) { return number != 0 ? std::to_string(number) : ""; }

std::int32_t TopArgParse(std::string_view text) { return STR_atoi(text.substr(text.starts_with('[') ? 1 : 0)); }

bool TopTextCheck(GlobalState* gsv, std::string_view text, TopicOp op, bool report) {
  // The test for empty comes first because front() needs a character. A text that also holds a
  // blank is reported for its bad start.
  const bool bad_start = text.empty() || TopIsQuoteChar(text.front());
  if (!bad_start && !HasBlank(text)) return true;
  if (report) ReportError(gsv, bad_start ? msg::kTopicBadName : msg::kTopicNameHasBlank, text, TpopToStr(gsv, op));
  return false;
}

bool TopWordCheck(GlobalState* gsv, std::string_view text, TopicOp op, bool allow_quote) {
  if (!text.empty() && !HasBlank(text) && (!allow_quote || QuotesFit(text, op))) return true;
  ReportError(gsv, msg::kTopicBadWord, text, TpopToStr(gsv, op));
  return false;
}

}  // namespace zum
