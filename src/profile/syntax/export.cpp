#include <algorithm>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "profile/syntax/term.h"

namespace zum {
namespace {

std::string NameOf(GlobalState* gsv, Operator code) {
  const std::string name = TpopToStr(gsv, code);
  return name.size() > 2 && name.front() == '<' && name.back() == '>' ? name.substr(1, name.size() - 2) : name;
}

std::string AsWord(GlobalState* gsv, std::string_view name) {
  std::string word;
  for (const char c : name) {
    if (!(word.empty() ? IsAlpha(gsv, c) : IsAlnum(gsv, c)) && c != '-' && c != '_') word += '\\';
    word += c;
  }
  return word;
}

/// In a pattern, a backslash protects the next character already.
std::string Quoted(std::string_view text, char quote, bool is_pattern) {
  std::string out(1, quote);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == quote || text[i] == '\\') out += '\\';
    if (is_pattern && text[i] == '\\' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out + quote;
}

std::string ModifiersOf(GlobalState* gsv, TopicOp op) {
  std::string out;
  for (const Operator modifier : {Operator::kCase, Operator::kMany, Operator::kOrder}) {
    if (TpopHasModifier(op, modifier)) out += "/" + NameOf(gsv, modifier);
  }
  return out;
}

std::string ExportField(GlobalState* gsv, const QueryTerm& term) {
  std::string relation = NameOf(gsv, term.op.code);
  if (term.op.has(Modifier::kCase)) relation = AsWord(gsv, NameOf(gsv, Operator::kCase) + "-" + relation);
  return "[" + AsWord(gsv, term.name) + " " + relation + " " + Quoted(term.text, '"', false) + "]";
}

StatusCode ExportOperator(GlobalState* gsv, const QueryTerm& term, std::string* out) {
  *out += "(" + NameOf(gsv, term.op.code) + ModifiersOf(gsv, term.op);
  if (term.parameter > 0) *out += "/" + std::to_string(term.parameter);
  for (const QueryTerm& child : term.children) {
    *out += &child == term.children.data() ? " " : ", ";
    ZUM_TRY(PrfPrsExport(gsv, child, out));
  }
  *out += ')';
  return kOk;
}

}  // namespace

StatusCode PrfPrsExport(GlobalState* gsv, const QueryTerm& term, std::string* out) {
  if (term.negated()) *out += '!';
  if (term.weight <= kFullWeight) *out += " " + std::to_string(term.weight);

  if (const Operator* leaf = std::ranges::find(kQuotedOperators, term.op.code); leaf != std::end(kQuotedOperators)) {
    const char quote = kLeafQuotes[static_cast<std::size_t>(leaf - kQuotedOperators)];
    *out += Quoted(term.text, quote, *leaf == Operator::kWildcard) + ModifiersOf(gsv, term.op);
    return kOk;
  }
  if (TpopIsFieldOp(term.op)) {
    *out += ExportField(gsv, term);
    return kOk;
  }
  if (term.op.code == Operator::kIn && !term.children.empty()) {
    *out += AsWord(gsv, term.name) + ":";
    return PrfPrsExport(gsv, term.children.front(), out);
  }
  if (TpopIsCombining(term.op) || TpopIsProximity(term.op)) return ExportOperator(gsv, term, out);
  ReportFormatted(gsv, MessageLevel::kError, "Unknown operator on export (%s)", TpopToStr(gsv, term.op));
  return kFailed;
}

}  // namespace zum
