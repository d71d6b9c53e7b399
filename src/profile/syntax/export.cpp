/*
 * Turns a topic tree back into query text in the syntax that the profile parser reads. ExportNode
 * writes what belongs to the link above a node (separator, negation, weight) and then hands the
 * node to the method for its kind; those for operators and zones call it again for their children.
 * All of them append to one string, so the order of the calls is the order of the text. A failure
 * ends the walk and leaves in the string what was written before it.
 */
#include <string>

#include "core/base/characters.h"
#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "profile/network/profile.h"
#include "profile/syntax/syntax.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/field_nodes.h"
#include "topic/model/weights.h"
#include "topic/programs/leaf_programs.h"
#include "topic/text/leaf_text.h"

namespace zum {
namespace {

/// A name as the syntax writes it, without the angle brackets of the query language.
std::string NameOf(GlobalState* gsv, TopicOp op) {
  const std::string name = TpopToStr(gsv, op);
  // Brackets go only when something stands between them; a name of two characters or fewer is left
  // whole.
  return name.size() > 2 && name.front() == '<' && name.back() == '>' ? name.substr(1, name.size() - 2) : name;
}

/// A backslash protects what is no word character, so that the lexer reads the name back as one word.
std::string AsWord(GlobalState* gsv, std::string_view name) {
  std::string word;
  for (const char c : name) {
    if (!IsAlnum(gsv, c) && c != '-' && c != '_') word += '\\';
    word += c;
  }
  return word;
}

/// In a pattern a backslash protects the next character already, and keeps doing so.
std::string Quoted(std::string_view text, char quote, bool is_pattern) {
  std::string out(1, quote);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_pattern && text[i] == '\\' && i + 1 < text.size()) {
      // The pair is copied as it stands, and the index moves on so that the protected character is
      // not tested again: \% stays \% where a second test would make it \\%.
      out += text[i++];
    } else if (text[i] == quote || text[i] == '\\') {
      // A backslash that ends a pattern comes here too and is doubled, since a single one would
      // protect the closing quote.
      out += '\\';
    }
    out += text[i];
  }
  return out + quote;
}

// The quote alone tells the parser which kind of leaf follows, so these must agree with its
// LeafType and with the lexer's table.
char QuoteOf(Operator code) {
  switch (code) {
    case Operator::kWord:
      return '"';
    case Operator::kStem:
      return '\'';
    case Operator::kSoundex:
      return '@';
    case Operator::kWildcard:
      return '%';
    default:
      return '?';
  }
}

class Exporter {
 public:
  Exporter(GlobalState* gsv, std::string* out) : gsv_(gsv), out_(*out) {}

  StatusCode ExportNode(const char* prefix, std::uint8_t weight, bool negate, TopicId node) {
    TopicOp op;
    ZUM_TRY(TopGetOp(gsv_, node, &op));
    out_ += prefix;
    // A negated link over an operator that carries Not cancels out, and nothing is written. The
    // mark has to come before the weight, because the parser looks for them in that order.
    if (negate != op.has(Modifier::kNot)) out_ += '!';
    // Every weight that the query gives is written, so that none falls back to what the operator would choose.
    if (weight <= kFullWeight) out_ += ' ' + std::to_string(weight) + ' ';
    // Not is settled by the mark above.
    op.modifiers = op.modifiers.without(Modifier::kNot);
    switch (op.code) {
      case Operator::kAccrue:
      case Operator::kOr:
      case Operator::kAverage:
      case Operator::kAnd:
      case Operator::kAll:
      case Operator::kParagraph:
      case Operator::kSentence:
      case Operator::kPhrase:
      case Operator::kAny:
      case Operator::kNear:
      case Operator::kSum:
      case Operator::kProduct:
      case Operator::kComplement:
      case Operator::kYesNo:
        return ExportOperator(node, op);
      case Operator::kWord:
      case Operator::kStem:
      case Operator::kSoundex:
      case Operator::kWildcard:
        return ExportLeaf(node, op);
      case Operator::kZoneType:
      case Operator::kIn:
        return ExportIn(node);
      default:
        if (TpopIsFieldOp(op)) return ExportField(node);
        ReportFormatted(gsv_, MessageLevel::kError, "Unknown operator on export (%s)", TpopToStr(gsv_, op));
        return kFailed;
    }
  }

 private:
  StatusCode ExportOperator(TopicId node, TopicOp op) {
    // Only the bare code is named here; the modifiers follow with a slash each, then the distance,
    // as in (Near/Order/5 ...).
    out_ += '(' + NameOf(gsv_, op.code);
    for (const Operator modifier : {Operator::kMany, Operator::kOrder, Operator::kCase}) {
      if (TpopHasModifier(op, modifier)) out_ += '/' + NameOf(gsv_, modifier);
    }
    if (const std::int32_t parameter = TopArgOf(gsv_, node); parameter > 0 && op.code == Operator::kNear) {
      out_ += '/' + std::to_string(parameter);
    }
    // The parser wants a comma between links but none before the first.
    const char* prefix = " ";
    // The chain holds links, not nodes: weight and negation are read from the link, and the node
    // to write is its child.
    for (TopicId link = TopAttr(gsv_, node, TopicAttr::kFirstChild); link != kNoTopic;
         link = TopAttr(gsv_, link, TopicAttr::kNextOfParent)) {
      LinkWeight weight;
      ZUM_TRY(TopGetWeight(gsv_, link, &weight));
      ZUM_TRY(ExportNode(prefix, weight.weight, weight.negate, TopAttr(gsv_, link, TopicAttr::kChild)));
      prefix = ", ";
    }
    out_ += ')';
    return kOk;
  }

  StatusCode ExportLeaf(TopicId node, TopicOp op) {
    std::string text;
    ZUM_TRY(TopGetString(gsv_, node, TopicAttr::kText, &text));
    // The syntax has no optional hyphen: a pattern would read the marker as a class of one hyphen, which no word
    // holds. The spellings that the marker stands for are written instead.
    const StatusCode spelled =
        CompileHyphenSpellings(gsv_, {.text = text, .op = op, .argument = TopArgOf(gsv_, node)},
                               [&](TopicId spellings) { return ExportNode("", kWeightNotGiven, false, spellings); });
    // Any other status, success or failure, means that the spellings have taken the place of the
    // leaf. They were exported without prefix or weight because ExportNode had already written
    // those of this leaf.
    if (spelled != kNotExpanded) return spelled;
    out_ += Quoted(text, QuoteOf(op.code), op.code == Operator::kWildcard);
    for (const Operator modifier : {Operator::kCase, Operator::kMany}) {
      if (TpopHasModifier(op, modifier)) out_ += '/' + NameOf(gsv_, modifier);
    }
    return kOk;
  }

  StatusCode ExportField(TopicId node) {
    FieldTest test;
    ZUM_TRY(TopFieldGet(gsv_, node, &test));
    // Not has been written before the brackets.
    std::string relation = NameOf(gsv_, TopicOp(test.op.code));
    // A relation made of signs alone is a token of its own to the lexer; any other is read as a
    // word and needs the same protection as a name.
    if (relation.find_first_not_of("<>=!") != std::string::npos) relation = AsWord(gsv_, relation);
    out_ += '[' + AsWord(gsv_, test.name) + ' ' + relation;
    if (test.op.has(Modifier::kCase)) out_ += '/' + NameOf(gsv_, Operator::kCase);
    // The value is no pattern, so each quote and backslash in it gets a backslash: a"b is written
    // as "a\"b".
    out_ += ' ' + Quoted(test.value, '"', false) + ']';
    return kOk;
  }

  StatusCode ExportIn(TopicId node) {
    ZoneNames zones;
    ZUM_TRY(TopInGet(gsv_, node, &zones));
    const TopicId first = TopAttr(gsv_, node, TopicAttr::kFirstChild);
    if (zones.empty() || first == kNoTopic) {
      ReportFormatted(gsv_, MessageLevel::kError, "Unknown operator on export (%s)", TpopToStr(gsv_, Operator::kIn));
      return kFailed;
    }
    LinkWeight weight;
    ZUM_TRY(TopGetWeight(gsv_, first, &weight));
    out_ += AsWord(gsv_, zones.front());
    // The colon goes in as the prefix, so that the negation and weight of the inner link land
    // after it, where the parser reads the expression's link.
    return ExportNode(":", weight.weight, weight.negate, TopAttr(gsv_, first, TopicAttr::kChild));
  }

  GlobalState* gsv_;
  std::string& out_;
};

}  // namespace

// Appends to `out` without clearing it. The root has no link above it, hence no weight and no
// negation of its own.
StatusCode PrfPrsExport(Profile* profile, TopicId tree, std::string* out) {
  return Exporter(profile->gsv, out).ExportNode("", kWeightNotGiven, false, tree);
}

}  // namespace zum
