/*
 * Cuts the query text into tokens, one for each call of PqLex. A Scanner lives for a single token,
 * but it works on the parser's own position and text, so the next one goes on where it stopped.
 * Words, quotes, brackets and operators each have their own path, and all write what they found
 * into the caller's PqTokenValue. Spans are offsets into the text, which must end in NUL, as the
 * scanning loops stop there. Some tokens arrive as finished nodes in PQ_LEAF.
 */
#include "topic/query/lexer.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "messages/queries.h"
#include "storage/lexer/lexer.h"
#include "text/word_lists/word_list.h"
#include "topic/model/weights.h"
#include "topic/model/words.h"
#include "topic/query/nodes.h"
#include "topic/query/word_pieces.h"

namespace zum {
namespace {

constexpr std::size_t kOperatorTextSize = 64;
constexpr char kBackquote = '`';

// Matched by code alone, so modifiers on the operator make no difference. Comparisons and the
// other word operators are not listed; PqOpToken finds them by their class.
constexpr std::pair<Operator, PqToken> kOperatorTokens[] = {
    {Operator::kNot, PQ_NOT},
    {Operator::kCase, PQ_CASE},
    {Operator::kMany, PQ_MANY},
    {Operator::kOrder, PQ_ORDER},
    {Operator::kAccrue, PQ_ACCRUE},
    {Operator::kOr, PQ_OR},
    {Operator::kAnd, PQ_AND},
    {Operator::kAll, PQ_ALL},
    {Operator::kParagraph, PQ_PARAGRAPH},
    {Operator::kSentence, PQ_SENTENCE},
    {Operator::kPhrase, PQ_PHRASE},
    {Operator::kAny, PQ_ANY},
    {Operator::kNear, PQ_NEAR},
    {Operator::kIn, PQ_IN},
    {Operator::kSum, PQ_SUM},
    {Operator::kProduct, PQ_PRODUCT},
    {Operator::kComplement, PQ_COMPLEMENT},
    {Operator::kYesNo, PQ_YESNO},
    {Operator::kTopic, PQ_WORDOP},
    {Operator::kField, PQ_FIELD},
    {Operator::kThrough, PQ_THROUGH},
};

constexpr std::pair<std::string_view, TopicOp> kTwoCharacterOperators[] = {
    {"<=", Operator::kLessOrEqual}, {">=", Operator::kGreaterOrEqual}, {"!=", kNotEqual}};

/// `PqParseLoad` has seen to it that the offsets fit.
PqSpan SpanBetween(std::size_t start, std::size_t end) {
  return {static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(end - start)};
}

// The flag goes on words only; a phrase node just passes the call on to its children.
void MarkQuoted(PqNode* node) {
  node->quoted = node->kind == PqNodeKind::kWord;
  for (PqNode* child : node->children.span())
    MarkQuoted(child);
}

/// Reads one token.
class Scanner {
 public:
  Scanner(GlobalState* gsv, PqParse* parser, PqTokenValue* value)
      : gsv_(gsv),
        parser_(parser),
        config_(parser->config),
        text_(parser->text),
        at_(parser->position),
        value_(*value) {}

  PqToken next() {
    for (;;) {
      // Free text skips everything but letters and digits, so punctuation() is never reached
      // there, and quotes, brackets and operator signs merely separate words.
      while (text_[at_] != '\0' && (config_.free_text ? !IsAlnum(gsv_, text_[at_]) : IsSpace(gsv_, text_[at_])))
        ++at_;
      if (text_[at_] == '\0') return PQ_END;
      if (!PqIsWordChar(gsv_, text_[at_])) return punctuation();
      // A stop word yields no token and the loop goes on behind it, so a text with nothing else
      // gives PQ_END.
      if (const auto token = word()) return *token;
    }
  }

 private:
  /// None for a stop word.
  std::optional<PqToken> word() {
    PqSpan span = PqScanWord();
    // Operators are tried before the stop list; otherwise a listed "and" would vanish where it
    // should join two operands.
    if (const auto token = bare_operator(span)) return token;

    // Only a value above zero counts, so a bare "0" remains a word. This is judged on the span
    // before its trailing punctuation is cut.
    const bool is_weight =
        config_.op_defleaf == Operator::kTopic && TopWeightParse(gsv_, PqNumberText(parser_, span).c_str()) > 0;
    // Cuts "mice." to "mice", also so that the stop list can match it. In free text a word begins
    // with a letter or digit, so the loop ends before the span is empty.
    while (config_.free_text && !IsAlnum(gsv_, text_[span.end() - 1]))
      --span.length;
    if (is_stop_word(span)) return std::nullopt;

    // Assigning the whole value also clears the operator and argument that a failed lookup in
    // bare_operator left behind.
    value_ = {.span = span};
    const std::string_view text = parser_->view(span);
    // Where operators are read, a word must stay one token to name a field or a zone, or to follow a word operator;
    // the topic builder cuts a bare word there instead. The index cuts a word too long for its lexer as well.
    const bool whole = text.size() <= kMaxWordToken &&
                       std::all_of(text.begin(), text.end(), [this](char c) { return IsAlnum(gsv_, c); });
    if (config_.punct_leaf && config_.free_text && !whole) {
      value_.leaf = punctuated_leaf(span);
      return PQ_LEAF;
    }
    return is_weight ? PQ_NUMBER : PQ_WORD;
  }

  std::optional<PqToken> bare_operator(PqSpan span) {
    if (config_.free_text || !(config_.autoop || config_.bare_boolean)) return std::nullopt;
    const auto token = PqOpLookup(span);
    const TopicOp op = value_.op;
    // With bare_boolean alone, only And, Or and Not are read without brackets; autoop admits each
    // operator that has a token.
    return config_.autoop || op == Operator::kAnd || op == Operator::kOr || op == Operator::kNot ? token : std::nullopt;
  }

  bool is_stop_word(PqSpan span) {
    if (config_.stop_list == nullptr) return false;
    const int listed = WORDLEX_match(gsv_, config_.stop_list, parser_->view(span));
    if (listed < 0) throw PqUnwind();
    return listed > 0;
  }

  /// The words that the index holds of the word, as a phrase when there are several, so that "don't" is "don" and
  /// "t". A word stays whole when it is a value for the default field.
  PqNode* punctuated_leaf(PqSpan span) {
    const std::vector<PqPiece> pieces = PqIndexedPieceSpans(gsv_, parser_->view(span), false);
    if (config_.deffield != nullptr || pieces.size() < 2) return PqLeafNew(gsv_, parser_, Operator::kDefaultLeaf, span);
    std::vector<PqSpan> words;
    // Piece offsets count from the start of the word. For "don't" at offset 4, the pieces at 0 and
    // 4 become the spans 4 to 7 and 8 to 9.
    for (const PqPiece& piece : pieces)
      words.push_back(SpanBetween(span.start + piece.start, span.start + piece.start + piece.length));
    PqNode* phrase = PqLeavesOf(gsv_, parser_, Operator::kDefaultLeaf, words);
    // With its span set, a phrase is given back by PqPhraseToStr as it was written, not as its
    // pieces.
    phrase->span = span;
    return phrase;
  }

  PqToken punctuation() {
    const std::size_t start = at_;
    const char c = text_[at_++];
    // Comes before the single characters, or the "<" of "<=" would be read by itself. At the end
    // of the text text_[at_] is NUL, which matches no second character.
    for (const auto& [name, op] : kTwoCharacterOperators) {
      if (c != name[0] || text_[at_] != name[1]) continue;
      value_ = {.op = op, .span = SpanBetween(start, ++at_)};
      return PQ_FIELDOP;
    }
    value_ = {.span = SpanBetween(start, at_)};
    switch (c) {
      case '(':
        return PQ_LPAREN;
      case ')':
        return PQ_RPAREN;
      case ',':
        return PQ_COMMA;
      case kOperatorEscape:
        return escaped_operator();
      case '[':
        value_.span = PqScanTo('[', ']');
        return PQ_NUMBER;
      case kBackquote:
        // Backquoted text is a plain word at once: it passes neither the operator lookup nor the
        // stop list, so an operator's name can be searched for this way.
        value_.span = PqScanBackquote();
        return PQ_WORD;
      case '{':
        value_.leaf = PqLeafNew(gsv_, parser_, Operator::kTopic, PqScanTo('{', '}'));
        return PQ_LEAF;
      default:
        break;
    }
    if (TopIsQuoteChar(c)) {
      const TopicOp op = TopQuoteOp(text_ + start);
      value_.leaf = PqWordLeaves(gsv_, parser_, op, PqScanTo(c, c));
      MarkQuoted(value_.leaf);
      return PQ_LEAF;
    }
    if (c == '<' && PqIsWordChar(gsv_, text_[at_])) return bracketed_operator(start);
    if (const auto token = PqOpLookup(value_.span)) return *token;
    ReportError(gsv_, msg::kQueryBadCharacter, ByteOf(c));
    return PQ_ERROR;
  }

  PqToken escaped_operator() {
    const std::uint8_t number = ByteOf(text_[at_]);
    // At the end of the text the position must stay on the NUL, or the next call would read beyond
    // it.
    if (number != 0) ++at_;
    value_.op = TopicOp::from_bits(number);
    value_.span = SpanBetween(value_.span.start, at_);
    if (const auto token = PqOpToken(value_.op)) return *token;
    ReportError(gsv_, msg::kQueryBadEscape, number);
    return PQ_ERROR;
  }

  PqToken bracketed_operator(std::size_t start) {
    const PqSpan name = PqScanWord();
    if (text_[at_] != '>') {
      // There is no closing bracket, so "<" was a comparison, as in `price <5`. The scan has
      // already passed the word, which therefore waits in the parser for the next PqLex call.
      parser_->pending_word = name;
      value_.op = Operator::kLess;
      return PQ_FIELDOP;
    }
    const PqSpan whole = SpanBetween(start, ++at_);
    if (const auto token = PqOpLookup(whole)) return *token;
    ReportError(gsv_, msg::kQueryUnknownOperator, whole.length, parser_->view(whole));
    return PQ_ERROR;
  }

  /// Makes the operator that `span` names the token's value.
  std::optional<PqToken> PqOpLookup(PqSpan span) {
    std::array<char, kOperatorTextSize> name;
    value_.op = TpopFromStr(gsv_, PqTokenText(gsv_, parser_, span, name.data(), name.size()), &value_.argument);
    value_.span = span;
    return PqOpToken(value_.op);
  }

  /// Begins at a word character.
  PqSpan PqScanWord() {
    const std::size_t start = at_++;
    // An apostrophe continues a word only after a letter: "don't" is one word, while in "5'" the
    // word ends at the digit.
    while (PqIsWordChar(gsv_, text_[at_]) || (text_[at_] == '\'' && IsAlpha(gsv_, text_[at_ - 1])))
      ++at_;
    return SpanBetween(start, at_);
  }

  PqSpan PqScanTo(char opening, char closing) {
    const std::size_t start = at_;
    // A line end also closes the text, so a forgotten quote does not swallow the lines after it.
    while (text_[at_] != closing && text_[at_] != '\0' && text_[at_] != '\n')
      ++at_;
    return close(opening, closing, SpanBetween(start, at_));
  }

  /// Two backquotes stand for one, so the text moves up in place.
  PqSpan PqScanBackquote() {
    const std::size_t start = at_;
    std::size_t end = at_;
    // For a``b` the text becomes a`b with a length of 3, and at_ stops on the closing backquote at
    // offset 4. Only bytes from `start` on change, so the spans of earlier tokens still hold. Line
    // ends do not stop this scan.
    while (text_[at_] != '\0' && (text_[at_] != kBackquote || text_[at_ + 1] == kBackquote)) {
      if (text_[at_] == kBackquote) ++at_;
      text_[end++] = text_[at_++];
    }
    std::fill(text_ + end, text_ + at_, '\0');
    return close(kBackquote, kBackquote, SpanBetween(start, end));
  }

  PqSpan close(char opening, char closing, PqSpan enclosed) {
    if (text_[at_] == closing) {
      ++at_;
    } else {
      // A missing closing character is only a warning; the token keeps the text up to where the
      // scan stopped.
      MSG_report(gsv_, MessageLevel::kWarning, msg::kQueryUnclosedQuote, opening, parser_->view(enclosed));
    }
    return enclosed;
  }

  GlobalState* gsv_;
  PqParse* parser_;
  const ParserConfig& config_;
  char* text_;
  std::size_t& at_;
  PqTokenValue& value_;
};

}  // namespace

PqToken PqLex(GlobalState* gsv, PqParse* parser, PqTokenValue* value) {
  *value = {.span = std::exchange(parser->pending_word, {})};
  // A waiting word is returned without a scan, and the exchange has cleared it, so it comes just
  // once. A length of zero means that none waits.
  return value->span.length > 0 ? PQ_WORD : Scanner(gsv, parser, value).next();
}

std::optional<PqToken> PqOpToken(TopicOp op) {
  for (const auto& [code, token] : kOperatorTokens) {
    if (code == op.code) return token;
  }
  if (TpopIsWord(op)) return PQ_WORDOP;
  if (TpopIsFieldOp(op)) return PQ_FIELDOP;
  return std::nullopt;
}

bool PqIsWordChar(const GlobalState* gsv, int c) {
  constexpr std::string_view kWordPunctuation = "$*-./:?_";
  // "*" and "?" are included so that wildcards stay inside their word. The view does not hold the
  // literal's NUL, so the search cannot match the end of the text.
  return IsAlnum(gsv, c) || kWordPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace zum
