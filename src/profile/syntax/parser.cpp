#include <algorithm>
#include <string>
#include <utility>

#include "core/base/characters.h"
#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "profile/network/profile.h"
#include "profile/syntax/syntax.h"
#include "topic/model/weights.h"

namespace zum {
namespace {

/// As many entries as the parser's stack may hold: a symbol for each token or phrase that waits for the rest of its
/// rule, such as "(", the operator's name and each earlier link with its comma.
constexpr int kMostStackEntries = 10000;
/// Nesting also recurses on the machine's stack, of which a parse may use this much.
constexpr std::uintptr_t kMostMachineStack = std::uintptr_t{1} << 20;

/// A node that a term has built, with the modifiers that belong to the link above it.
struct Term {
  PrfNode* node = nullptr;
  bool many = false;
  bool negate = false;
};

/// A token text on the lexer's heap, released when it goes.
class HeapText {
 public:
  HeapText(Profile* profile, char* text) : profile_(profile), text_(text) {}
  ~HeapText() { HEAP_free_huge(profile_->gsv, profile_->lexer->heap, text_); }
  HeapText(const HeapText&) = delete;
  HeapText& operator=(const HeapText&) = delete;

  std::string_view view() const { return text_ != nullptr ? text_ : ""; }
  const char* c_str() const { return text_ != nullptr ? text_ : ""; }

 private:
  Profile* profile_;
  char* text_;
};

/// The text between the quotes. A backslash protects the quote and itself, except in patterns, whose matcher reads it.
std::string Unquoted(std::string_view quoted, bool is_pattern) {
  const char quote = quoted.front();
  const std::string_view inner = quoted.substr(1, quoted.size() - 2);
  std::string text;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const bool escapes = inner[i] == '\\' && i + 1 < inner.size() && (inner[i + 1] == quote || inner[i + 1] == '\\');
    if (escapes && !is_pattern) ++i;
    if (escapes && is_pattern) text += inner[i++];
    text += inner[i];
  }
  return text;
}

/// A word with its backslashes dropped: each protects the character after it.
std::string Unescaped(std::string_view word) {
  std::string text;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] == '\\' && i + 1 < word.size()) ++i;
    text += word[i];
  }
  return text;
}

Operator LeafType(char quote) {
  switch (quote) {
    case '"':
      return Operator::kWord;
    case '\'':
      return Operator::kStem;
    case '@':
      return Operator::kSoundex;
    default:
      return Operator::kWildcard;
  }
}

class PrsParser {
 public:
  explicit PrsParser(Profile* profile) : profile_(profile), gsv_(profile->gsv) {
    const char base = 0;
    stack_base_ = reinterpret_cast<std::uintptr_t>(&base);
    advance();
  }
  ~PrsParser() { HEAP_free_huge(gsv_, profile_->lexer->heap, value_.text); }
  PrsParser(const PrsParser&) = delete;
  PrsParser& operator=(const PrsParser&) = delete;

  int parse(NtabLink** out) {
    NtabLink* top = link();
    if (top != nullptr && token_ != kPrfEnd) {
      syntax_error();
      NtabRelease(profile_, std::exchange(top, nullptr));
    }
    *out = top;
    return top != nullptr ? kPrfParsed : result_;
  }

 private:
  /// Entries of the parser's stack, given back when the rule that holds them is done.
  class Hold {
   public:
    explicit Hold(PrsParser* parser) : parser_(parser) {}
    ~Hold() { parser_->entries_ -= held_; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    /// False, after the report, when the stack would overflow.
    bool take(int entries) {
      held_ += entries;
      parser_->entries_ += entries;
      if (parser_->entries_ <= kMostStackEntries) return true;
      parser_->fail("parser stack overflow", kPrfStackOverflow);
      return false;
    }

   private:
    PrsParser* parser_;
    int held_ = 0;
  };

  std::uintptr_t StackUsed() const {
    const char here = 0;
    const auto at = reinterpret_cast<std::uintptr_t>(&here);
    return at < stack_base_ ? stack_base_ - at : at - stack_base_;
  }

  void advance() {
    HEAP_free_huge(gsv_, profile_->lexer->heap, std::exchange(value_.text, nullptr));
    token_ = PrfLexNext(profile_, &value_);
  }

  char* take_text() { return std::exchange(value_.text, nullptr); }

  void fail(const char* message, int result) {
    if (result_ != kPrfParsed) return;
    PrfLexError(profile_, message);
    result_ = result;
  }
  std::nullptr_t syntax_error() {
    fail("parse error", kPrfSyntaxError);
    return nullptr;
  }
  /// The routine that refused has reported why.
  std::nullptr_t refused() {
    if (result_ == kPrfParsed) result_ = kPrfSyntaxError;
    return nullptr;
  }

  bool expect(int token) {
    if (token_ != token) return syntax_error() != nullptr;
    advance();
    return true;
  }

  /// Applies the modifier that `word` names; one that the operator does not allow is passed over.
  TopicOp NtabOpModifiers(TopicOp op, const char* word) const {
    const TopicOp named = TpopFromStr(gsv_, word);
    if (TpopModifierBit(named) == Modifiers()) return op;
    const TopicOp changed = TpopSetModifier(op, named.code, ModifierChange::kSet);
    return changed.code != Operator::kNone ? changed : op;
  }

  /// Reads modifiers and numbers after a slash each, as in "Near/Order/5".
  bool modifiers(TopicOp* op, std::int32_t* parameter, Hold* hold) {
    while (token_ == kPrfSlash) {
      if (!hold->take(0)) return false;
      advance();
      if (token_ == kPrfNumber) {
        *parameter = value_.number;
      } else if (token_ == kPrfWord) {
        const HeapText word(profile_, take_text());
        *op = NtabOpModifiers(*op, Unescaped(word.view()).c_str());
      } else {
        return syntax_error() != nullptr;
      }
      advance();
    }
    return true;
  }

  /// Takes Many and Not off an operator: they belong to the link above its node.
  static Term Split(TopicOp* op) {
    Term term{.many = op->has(Modifier::kMany), .negate = op->has(Modifier::kNot)};
    op->modifiers = op->modifiers.without(Modifier::kMany).without(Modifier::kNot);
    return term;
  }

  NtabLink* link() {
    Hold hold(this);
    if (StackUsed() > kMostMachineStack) {
      fail("parser stack overflow", kPrfStackOverflow);
      return nullptr;
    }
    bool negate = false;
    std::uint8_t weight = kWeightNotGiven;
    if (token_ == kPrfBang) {
      if (!hold.take(1)) return nullptr;
      negate = true;
      advance();
    }
    if (token_ == kPrfNumber) {
      if (!hold.take(1)) return nullptr;
      weight = static_cast<std::uint8_t>(std::clamp<std::int32_t>(value_.number, 0, kFullWeight));
      advance();
    }
    const Term made = term(&hold);
    if (made.node == nullptr) return nullptr;
    NtabLink* link = NtabLinkNew(profile_, made.node, negate != made.negate, weight);
    if (link == nullptr) {
      if (made.node->parents == nullptr) NtabNodeFree(profile_, made.node);
      return refused();
    }
    if (made.many) link->flags.set(LinkFlag::kMany);
    return link;
  }

  Term term(Hold* hold) {
    switch (token_) {
      case kPrfOpen:
      case kPrfWord:
        return compound(hold);
      case kPrfOpenBracket:
        return field();
      case kPrfDoubleQuoted:
      case kPrfSingleQuoted:
      case kPrfAtText:
      case kPrfPercentText:
        return leaf();
      default:
        // Brace texts among them: a profile holds nothing that they could stand for.
        return {.node = syntax_error()};
    }
  }

  /// "(" name mods links ")", name mods "(" links ")", or a zone's name ":" link. Nested queries recurse through here
  /// and `link` alone, which keeps the machine's stack small for each level.
  Term compound(Hold* hold) {
    const bool opened = token_ == kPrfOpen;
    if (opened) {
      if (!hold->take(1)) return {};
      advance();
      if (token_ != kPrfWord) return {.node = syntax_error()};
    }
    const HeapText word(profile_, take_text());
    advance();
    if (!hold->take(1)) return {};
    if (!opened && token_ == kPrfColon) return zoned(word, hold);
    TopicOp op = TpopFromStr(gsv_, Unescaped(word.view()).c_str());
    std::int32_t parameter = 0;
    if (!modifiers(&op, &parameter, hold)) return {};
    if (!opened && (!hold->take(1) || !expect(kPrfOpen))) return {};

    // Each link that waits for the rest of the list holds itself and its comma.
    NtabLink* first = link();
    NtabLink* last = first;
    while (last != nullptr && token_ == kPrfComma) {
      if (!hold->take(2)) break;
      advance();
      last = last->next_sibling = link();
    }
    if (last == nullptr || result_ != kPrfParsed || token_ != kPrfClose) {
      NtabReleaseList(profile_, first);
      return {.node = last != nullptr ? syntax_error() : nullptr};
    }
    advance();
    Term term = Split(&op);
    term.node = NtabOpNode(profile_, op, parameter, first);
    if (term.node == nullptr) refused();
    return term;
  }

  /// The zone's name ":" link.
  Term zoned(const HeapText& zone, Hold* hold) {
    if (!hold->take(1)) return {};
    advance();
    NtabLink* expression = link();
    if (expression == nullptr) return {};
    Term term{.many = expression->flags.has(LinkFlag::kMany)};
    term.node = NtabInNode(profile_, Unescaped(zone.view()).c_str(), expression);
    if (term.node == nullptr) refused();
    return term;
  }

  Term field() {
    Hold hold(this);
    if (!hold.take(4)) return {};
    advance();
    if (token_ != kPrfWord) return {.node = syntax_error()};
    const HeapText name(profile_, take_text());
    advance();
    if (token_ != kPrfRelation && token_ != kPrfWord) return {.node = syntax_error()};
    const HeapText relation(profile_, take_text());
    advance();
    // Case may follow the relation, as the export writes it for a comparison that heeds case.
    TopicOp op = TpopFromStr(gsv_, Unescaped(relation.view()).c_str());
    std::int32_t parameter = 0;
    if (!modifiers(&op, &parameter, &hold)) return {};
    if (token_ != kPrfDoubleQuoted && token_ != kPrfSingleQuoted) return {.node = syntax_error()};
    const HeapText value(profile_, take_text());
    advance();
    if (!expect(kPrfCloseBracket)) return {};
    return NtabParseField(Unescaped(name.view()).c_str(), op, relation.c_str(), value.view());
  }

  Term NtabParseField(const char* name, TopicOp op, const char* relation, std::string_view quoted) {
    if (!TpopIsFieldOp(op)) {
      ReportFormatted(gsv_, MessageLevel::kError, "A profile cannot compare a field by %s", relation);
      return {.node = refused()};
    }
    Term term = Split(&op);
    const std::string value = Unquoted(quoted, false);
    FtabCrit* criterion = FtabFldFind(profile_, name, op, value.c_str());
    if (criterion == nullptr) criterion = FtabFldInsert(profile_, name, op, value.c_str());
    if (criterion == nullptr) return {.node = refused()};
    term.node = &criterion->node;
    return term;
  }

  Term leaf() {
    Hold hold(this);
    if (!hold.take(1)) return {};
    const HeapText quoted(profile_, take_text());
    advance();
    TopicOp op(Operator::kWord);
    std::int32_t parameter = 0;
    if (!modifiers(&op, &parameter, &hold)) return {};
    return NtabParseLeaf(quoted.view(), op);
  }

  Term NtabParseLeaf(std::string_view quoted, TopicOp op) {
    const Operator type = LeafType(quoted.front());
    TopicOp leaf_op = TpopKeepModifiers(type, op.modifiers);
    Term term = Split(&leaf_op);
    std::string text = Unquoted(quoted, type == Operator::kWildcard);
    if (!leaf_op.has(Modifier::kCase)) {
      for (char& c : text)
        c = ToUpper(gsv_, c);
    }
    LtabLeaf* found = LtabLeafFind(profile_, text.c_str(), leaf_op);
    if (found == nullptr) found = LtabLeafAdd(profile_, text.c_str(), leaf_op);
    if (found == nullptr) {
      ReportFormatted(gsv_, MessageLevel::kError, "A profile cannot evaluate this use of %s", TpopToStr(gsv_, leaf_op));
      return {.node = refused()};
    }
    term.node = &found->node;
    return term;
  }

  Profile* profile_;
  GlobalState* gsv_;
  int token_ = kPrfEnd;
  PrfTokenValue value_;
  int entries_ = 0;
  int result_ = kPrfParsed;
  std::uintptr_t stack_base_ = 0;
};

}  // namespace

int PrfPrsParse(Profile* profile, const char* text, NtabLink** out) {
  *out = nullptr;
  PrfLexer* lexer = profile->lexer;
  lexer->text = text;
  lexer->position = 0;
  lexer->context[0] = '\0';
  const int result = PrsParser(profile).parse(out);
  lexer->text = "";
  lexer->position = 0;
  return result;
}

}  // namespace zum
