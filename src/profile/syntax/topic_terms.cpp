/*
 * Turns a stored topic and everything below it into a tree of plain terms. The walk is recursive:
 * words and field tests end it, while other operators go on through their links. With expansion, a
 * word's replacement topic is fed back into the same walk and fills the same term.
 */
#include "core/base/scope_guard.h"
#include "profile/syntax/term.h"
#include "topic/model/attributes.h"
#include "topic/model/editing.h"
#include "topic/model/field_nodes.h"
#include "topic/programs/leaf_programs.h"
#include "topic/text/leaf_text.h"

namespace zum {
namespace {

StatusCode ReadExpandedWord(GlobalState* gsv, TopicId topic, QueryTerm* out) {
  // Reading the expansion overwrites `out->op`, so the word's own modifiers are copied first.
  const Modifiers modifiers = out->op.modifiers;
  const auto read = [&](TopicId expansion) -> StatusCode {
    ZUM_TRY(TermOfTopic(gsv, expansion, true, out));
    for (const Modifier kept : {Modifier::kMany, Modifier::kNot}) {
      if (modifiers.has(kept)) out->op.modifiers = out->op.modifiers | kept;
    }
    return kOk;
  };
  WordLeaf leaf;
  // `kNotExpanded` means that `leaf` holds the word as read; other results, failures included, are
  // final.
  if (const StatusCode status = ExpandOrReadWord(gsv, topic, &leaf, read); status != kNotExpanded) return status;

  TopicId spellings = kNoTopic;
  if (leaf.op.code == Operator::kWildcard &&
      EvwrdHyphenExpand(gsv, leaf.op, leaf.text, leaf.argument, &spellings) == kOk) {
    // The term has its own strings, so the spellings can go once read, or once reading them has
    // failed.
    const ScopeGuard release([&] { EvwrdExpandFree(gsv, spellings); });
    return read(spellings);
  }
  out->op = leaf.op;
  out->text = leaf.text;
  return kOk;
}

}  // namespace

StatusCode TermOfTopic(GlobalState* gsv, TopicId topic, bool expand, QueryTerm* out) {
  ZUM_TRY(TopGetOp(gsv, topic, &out->op));
  if (TpopIsWord(out->op)) {
    return expand ? ReadExpandedWord(gsv, topic, out) : TopGetString(gsv, topic, TopicAttr::kText, &out->text);
  }
  if (TpopIsFieldOp(out->op)) {
    FieldTest test;
    ZUM_TRY(TopFieldGet(gsv, topic, &test));
    out->name = test.name;
    out->text = test.value;
    return kOk;
  }
  if (out->op.code == Operator::kIn) {
    ZoneNames zones;
    ZUM_TRY(TopInGet(gsv, topic, &zones));
    if (!zones.empty()) out->name = zones.front();
  }
  out->parameter = TopArgOf(gsv, topic);
  for (TopicId link = TopAttr(gsv, topic, TopicAttr::kFirstChild); link != kNoTopic;
       link = TopAttr(gsv, link, TopicAttr::kNextOfParent)) {
    LinkWeight weight;
    ZUM_TRY(TopGetWeight(gsv, link, &weight));
    // The reference stays valid through the recursion, which appends to `child.children` and not
    // to `out->children`.
    QueryTerm& child = out->children.emplace_back();
    child.negate = weight.negate;
    child.weight = weight.weight;
    ZUM_TRY(TermOfTopic(gsv, TopAttr(gsv, link, TopicAttr::kChild), expand, &child));
  }
  return kOk;
}

}  // namespace zum
