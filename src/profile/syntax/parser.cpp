//   link  = ["!"] [number] term
//   term  = "(" name mods links ")" | name mods "(" links ")" | name ":" link | quoted mods | "[" name relation quoted
//   "]" links = link {"," link} mods  = {"/" (name | number)}
#include <algorithm>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "core/values/operator_names.h"
#include "profile/syntax/term.h"

namespace zum {
namespace {

constexpr int kMaxDepth = 1000;
constexpr std::size_t kContextLength = 19;
constexpr std::size_t kMaxDigits = 32;

/// Each routine that reads gives false at an error.
class Parser {
 public:
  Parser(GlobalState* gsv, std::string_view text) : gsv_(gsv), text_(text) {}

  StatusCode parse(QueryTerm* out) {
    if (link(out, 0) && peek() == '\0') return kOk;
    ReportFormatted(gsv_, MessageLevel::kError, "%$1s at %$2d chars: %$3s", error_, static_cast<std::int32_t>(at_),
                    std::string(text_.substr(at_, kContextLength)).c_str());
    return kFailed;
  }

 private:
  char current() const { return at_ < text_.size() ? text_[at_] : '\0'; }

  char peek() {
    while (current() == ' ' || current() == '\t' || current() == '\n')
      ++at_;
    return current();
  }

  bool skip(char c) {
    const bool found = peek() == c;
    if (found) ++at_;
    return found;
  }

  bool number(std::int32_t* out) {
    if (!IsAsciiDigit(peek())) return false;
    const std::size_t start = at_;
    while (IsAsciiDigit(current()) && at_ - start < kMaxDigits)
      ++at_;
    *out = STR_atoi(text_.substr(start, at_ - start));
    return true;
  }

  bool name(std::string* out) {
    out->clear();
    if (IsAsciiDigit(peek())) return false;
    while (IsAlnum(gsv_, current()) || current() == '-' || current() == '_' || current() == '\\') {
      if (current() == '\\' && ++at_ == text_.size()) return false;
      *out += text_[at_++];
    }
    return !out->empty();
  }

  /// A backslash is dropped only before the quote or another backslash, and never from a pattern.
  bool quoted(std::string* out, bool is_pattern) {
    const char quote = peek();
    for (std::size_t i = at_ + 1; i < text_.size(); ++i) {
      if (text_[i] == quote) {
        at_ = i + 1;
        return true;
      }
      if (text_[i] == '\\' && i + 1 < text_.size()) {
        ++i;
        if (is_pattern || (text_[i] != quote && text_[i] != '\\')) *out += '\\';
      }
      *out += text_[i];
    }
    return false;
  }

  bool modifiers(QueryTerm* out) {
    for (std::string word; skip('/');) {
      if (number(&out->parameter)) continue;
      if (!name(&word)) return false;
      out->op = TpopKeepModifiers(out->op, TpopModifierBit(TpopFromStr(gsv_, word.c_str()).code));
    }
    return true;
  }

  bool relation(std::string* out) {
    if (std::string_view("<>=!").find(peek()) == std::string_view::npos) return name(out);
    *out = text_[at_++];
    if (current() == '=') *out += text_[at_++];
    return true;
  }

  bool field(QueryTerm* out) {
    std::string word;
    if (!name(&out->name) || !relation(&word)) return false;
    out->op = TpopFromStr(gsv_, word.c_str());
    return TpopIsFieldOp(out->op) && (peek() == '"' || peek() == '\'') && quoted(&out->text, false) && skip(']');
  }

  bool term(QueryTerm* out, int depth) {
    if (const std::size_t kind = kLeafQuotes.find(peek()); kind != std::string_view::npos) {
      out->op = kQuotedOperators[kind];
      return quoted(&out->text, out->op.code == Operator::kWildcard) && modifiers(out);
    }
    if (skip('[')) return field(out);

    const bool opened = skip('(');
    std::string word;
    if (!name(&word)) return false;
    if (!opened && skip(':')) {
      out->op = Operator::kIn;
      out->name = word;
      return link(&out->children.emplace_back(), depth + 1);
    }
    out->op = TpopFromStr(gsv_, word.c_str());
    if (!TpopIsCombining(out->op) && !TpopIsProximity(out->op)) return false;
    if (!modifiers(out) || (!opened && !skip('('))) return false;
    do {
      if (!link(&out->children.emplace_back(), depth + 1)) return false;
    } while (skip(','));
    return skip(')');
  }

  bool link(QueryTerm* out, int depth) {
    if (depth > kMaxDepth) {
      error_ = "parser stack overflow";
      return false;
    }
    out->negate = skip('!');
    if (std::int32_t weight = 0; number(&weight)) {
      out->weight = static_cast<std::uint8_t>(std::clamp<std::int32_t>(weight, 0, kFullWeight));
    }
    return term(out, depth);
  }

  GlobalState* gsv_;
  std::string_view text_;
  std::size_t at_ = 0;
  const char* error_ = "parse error";
};

}  // namespace

StatusCode PrfPrsParse(GlobalState* gsv, std::string_view text, QueryTerm* out) { return Parser(gsv, text).parse(out); }

}  // namespace zum
