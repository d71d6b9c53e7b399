/*
 * Turns the tokens of PqLex into a tree of PqNode by recursive descent, one member function to a
 * rule, with one token of lookahead. Control runs from query down through list, expr and term to
 * the leaves, and the nodes are put together on the way back up by the functions of nodes.h.
 * Operators are ranked by Level, so a single loop in expr handles them all. A mistake is reported
 * and thrown as PqUnwind, which PqParseRun turns into a status.
 */
#include "topic/query/grammar.h"

#include <new>
#include <optional>

#include "core/runtime/message.h"
#include "messages/queries.h"
#include "topic/query/lexer.h"
#include "topic/query/nodes.h"

namespace zum {
namespace {

/// The most tokens and finished operands that may wait for the end of their rules, counting one for the start.
constexpr int kMaxPendingSymbols = 200;

// Enumerators stand from loosest to tightest, because expr compares them with `>`. kNone serves
// both as the level of a token that ends an expression and as the `outer` that lets in every infix
// operator.
enum class Level { kNone, kOr, kAnd, kNear, kParagraph, kSentence, kPhrase, kModifier };

Level LevelOf(PqToken token) {
  switch (token) {
    case PQ_OR:
    case PQ_ACCRUE:
    case PQ_ANY:
      return Level::kOr;
    case PQ_AND:
    case PQ_ALL:
      return Level::kAnd;
    case PQ_NEAR:
    case PQ_IN:
      return Level::kNear;
    case PQ_PARAGRAPH:
      return Level::kParagraph;
    case PQ_SENTENCE:
      return Level::kSentence;
    case PQ_PHRASE:
      return Level::kPhrase;
    case PQ_NOT:
    case PQ_NUMBER:
      return Level::kModifier;
    default:
      return Level::kNone;
  }
}

bool IsPrefix(PqToken token) {
  return LevelOf(token) == Level::kModifier || token == PQ_CASE || token == PQ_MANY || token == PQ_ORDER;
}

// Operators that may stand before a parenthesised list. Not and numbers have a level too, but
// IsPrefix takes them out; In is left out because zones follow it.
bool IsGroupOperator(PqToken token) {
  return token == PQ_SUM || token == PQ_PRODUCT ||
         (LevelOf(token) != Level::kNone && token != PQ_IN && !IsPrefix(token));
}

bool BeginsLeaf(PqToken token) { return token == PQ_WORD || token == PQ_WORDOP || token == PQ_LEAF; }

/// A recursive descent. Each rule leaves one more pending symbol than it found, which also bounds the recursion.
class Grammar {
 public:
  Grammar(GlobalState* gsv, PqParse* parser) : gsv_(gsv), parser_(parser) {}

  PqNode* query() {
    PqNode* root = list();
    if (peek() != PQ_END) fail();
    return root;
  }

 private:
  PqNode* list() {
    const int base = pending_;
    while (peek() == PQ_COMMA)
      take();
    // Leading commas pile up as pending symbols until the first operand is finished, so a long
    // enough run of them ends in a syntax error.
    PqNode* left = finish(base, expr(Level::kNone));
    while (peek() == PQ_COMMA) {
      take();
      if (peek() != PQ_COMMA && peek() != PQ_RPAREN && peek() != PQ_END) {
        left = combine(Operator::kDefaultCombiner, left, expr(Level::kNone));
      }
      finish(base, left);
    }
    return left;
  }

  /// The operand of an operator of level `outer`.
  PqNode* expr(Level outer) {
    const int base = pending_;
    PqNode* left = finish(base, IsPrefix(peek()) ? prefixed() : term());
    // An operator of the same level as `outer` stops the loop, which makes grouping go to the
    // left: in `a <Or> b <Or> c` the right operand of the first Or is only `b`.
    while (LevelOf(peek()) > outer)
      left = finish(base, continued(left));
    // Nothing is tighter than kModifier, so the loop above did not run for such an operand. A
    // further Not or number here would be ambiguous and is refused.
    if (outer == Level::kModifier && LevelOf(peek()) == outer) fail();
    return left;
  }

  PqNode* prefixed() {
    const PqToken token = peek();
    const PqTokenValue prefix = take();
    PqNode* operand = expr(Level::kModifier);
    if (token == PQ_NOT) return PqNodeNot(operand);
    if (token == PQ_NUMBER) return PqNodeWeight(gsv_, parser_, operand, prefix.span);
    return PqNodeMark(operand, TpopModifierBit(prefix.op));
  }

  PqNode* continued(PqNode* left) {
    const PqToken token = peek();
    const PqTokenValue infix = take();
    switch (token) {
      case PQ_NUMBER:
        return PqNodeArg(gsv_, parser_, left, infix.span);
      case PQ_IN:
        return PqNodeClose(combine(infix.op, zones(), left));
      // The zones become the first child and the text searched in them the second. Closing the
      // node keeps a later In from adding to it.
      case PQ_NOT:
        return combine(Operator::kAnd, left, PqNodeNot(expr(Level::kModifier)));
      default:
        return PqNodeCombine(gsv_, parser_, infix.op, infix.argument, left, expr(LevelOf(token)));
    }
  }

  PqNode* term() {
    const PqToken token = peek();
    if (BeginsLeaf(token)) return term_of_words();
    if (token == PQ_FIELDOP) return comparison({});
    if (token == PQ_LPAREN) return PqNodeClose(parenthesised([this] { return list(); }));
    if (token == PQ_FIELD) {
      take();
      return parenthesised([this] { return comparison(expect(PQ_WORD).span); });
    }

    const bool is_unary = token == PQ_COMPLEMENT || token == PQ_YESNO;
    if (!is_unary && !IsGroupOperator(token)) fail();
    const PqTokenValue group = take();
    // A comma list comes back as an open kDefaultCombiner node, which PqNodeApplyOp renames:
    // `<And>(a, b)` becomes one And of two. A unary operator's operand is closed first, so that an
    // And in it keeps its name and gets a parent.
    PqNode* operands = parenthesised([&] { return is_unary ? PqNodeClose(expr(Level::kNone)) : list(); });
    return PqNodeClose(PqNodeApplyOp(gsv_, parser_, operands, group.op, group.argument));
  }

  PqNode* term_of_words() {
    const bool may_name_field = peek() == PQ_WORD;
    PqNode* first = leaf();
    // Only the span of the word is used from here on; the leaf made for it does not enter the
    // tree.
    if (may_name_field && peek() == PQ_FIELDOP) return comparison(first->span);
    PqNode* low = words(first);
    if (peek() != PQ_THROUGH) return low;

    take();
    PqNode* high = words(leaf());
    // A range is two comparisons without a field name: `3 <Through> 7` becomes `>= 3` And `<= 7`.
    // The And stays open, so a neighbouring And can take in both.
    return combine(Operator::kAnd, PqFieldNode(gsv_, parser_, {}, Operator::kGreaterOrEqual, low),
                   PqFieldNode(gsv_, parser_, {}, Operator::kLessOrEqual, high));
  }

  PqNode* comparison(PqSpan field) {
    const TopicOp op = expect(PQ_FIELDOP).op;
    return PqFieldNode(gsv_, parser_, field, op, words(leaf()));
  }

  PqNode* words(PqNode* first) {
    // `first` is already counted as pending, so the base is one less than the count.
    const int base = pending_ - 1;
    while (BeginsLeaf(peek()))
      first = finish(base, combine(Operator::kDefaultPhrase, first, leaf()));
    return first;
  }

  PqNode* leaf() {
    if (peek() == PQ_LEAF) return take().leaf;
    if (peek() != PQ_WORDOP) return word();
    const int base = pending_;
    const TopicOp op = take().op;
    return finish(base, peek() == PQ_LPAREN ? parenthesised([&] { return word(op); }) : word(op));
  }

  PqNode* word(TopicOp op = Operator::kDefaultLeaf) { return PqLeafNew(gsv_, parser_, op, expect(PQ_WORD).span); }

  PqNode* zones() {
    return peek() == PQ_LPAREN ? PqNodeClose(parenthesised([this] { return zonelist(); })) : word();
  }

  /// The names come out last first, which is the order that stored topics have them in.
  PqNode* zonelist() {
    const int base = pending_;
    PqNode* name = word();
    if (peek() != PQ_COMMA) return name;
    take();
    // The recursion runs to the last name before anything is joined: `(a, b, c)` gives c, then c
    // b, then c b a. Two symbols stay pending for each name but the last, which keeps a list below
    // a hundred names.
    return finish(base, combine(Operator::kDefaultCombiner, zonelist(), name));
  }

  PqNode* parenthesised(FunctionRef<PqNode*()> inside) {
    expect(PQ_LPAREN);
    PqNode* node = inside();
    expect(PQ_RPAREN);
    return node;
  }

  PqNode* combine(TopicOp op, PqNode* left, PqNode* right) { return PqNodeCombine(gsv_, parser_, op, 0, left, right); }

  /// Ends a rule that began with `base` symbols pending.
  PqNode* finish(int base, PqNode* node) {
    pending_ = base + 1;
    return node;
  }

  PqToken peek() {
    // Reading a token overwrites value_, so a rule that still needs the old value must hold the
    // copy that take returned.
    if (!next_) next_ = PqLex(gsv_, parser_, &value_);
    return *next_;
  }

  /// The token that `peek` has shown.
  PqTokenValue take() {
    if (++pending_ > kMaxPendingSymbols) fail();
    next_.reset();
    return value_;
  }

  PqTokenValue expect(PqToken token) {
    if (peek() != token) fail();
    return take();
  }

  [[noreturn]] void fail() {
    // No rule accepts PQ_ERROR, so a bad token ends here too and is followed by this second
    // message.
    ReportError(gsv_, msg::kQuerySyntaxError, PqParsePosition(parser_));
    throw PqUnwind();
  }

  GlobalState* gsv_;
  PqParse* parser_;
  std::optional<PqToken> next_;
  PqTokenValue value_;
  int pending_ = 1;
};

}  // namespace

StatusCode PqParseRun(GlobalState* gsv, PqParse* parser, const ParserConfig* config, std::string_view text) try {
  // Loading comes first, since the lexer reads the text, position and configuration from the
  // parser. The result is set only once the whole text has been parsed.
  ZUM_TRY(PqParseLoad(gsv, parser, config, text));
  parser->result = Grammar(gsv, parser).query();
  return kOk;
} catch (const PqUnwind&) {
  return kFailed;
} catch (const std::bad_alloc&) {
  return ReportFailure(gsv, msg::kQueryOutOfMemory);
}

}  // namespace zum
