/*
 * Reduces the security fields, the restriction field or topic and the excluding field of a new
 * retrieval to a single field. `ConditionsOf` decides which of them count, and `PretSecurity` then
 * picks the cheapest form. No condition needs no field, and one field that must be marked is used
 * as it is. Anything else goes to `Compile`, which builds a topic tree of tests and defines a
 * numbered field by it.
 */
#include "engine/retrieval/restriction.h"

#include <vector>

#include "core/base/scope_guard.h"
#include "engine/doclist/security.h"
#include "topic/model/editing.h"
#include "topic/model/field_nodes.h"
#include "topic/model/holders.h"

namespace zum {
namespace {

bool IsGiven(const char* name) { return name != nullptr && *name != '\0'; }

/// What a document must meet to be a candidate.
struct Conditions {
  std::vector<const char*> marked_in;  ///< TFields in which it is not 0.
  const char* unmarked_in = nullptr;
  TopicId topic = kNoTopic;
};

Conditions ConditionsOf(GlobalState* gsv, const PretNewArgs& args) {
  // An earlier search has applied the security already, and what it left can only be read as it is.
  if (IsGiven(args.restriction_field) && args.restriction_cache_only) return {.marked_in = {args.restriction_field}};

  Conditions conditions;
  // Session security applies only where the documents have its field; its absence is no error.
  if (!args.no_session_security && DlfdFind(gsv, kInstanceSecurityField, HashMiss::kQuiet) != nullptr) {
    conditions.marked_in.push_back(kInstanceSecurityField);
  }
  if (IsGiven(args.security_field)) conditions.marked_in.push_back(args.security_field);
  // A restriction field takes the place of the topic, and the excluding field is then not looked
  // at either.
  if (IsGiven(args.restriction_field)) {
    conditions.marked_in.push_back(args.restriction_field);
  } else {
    conditions.topic = args.restriction;
    if (IsGiven(args.further_fields[0])) conditions.unmarked_in = args.further_fields[0];
  }
  return conditions;
}

StatusCode Compile(GlobalState* gsv, const Conditions& conditions, TFieldKind kind, TFieldName* out) {
  TopicSet* set = conditions.topic != kNoTopic ? TopSetOf(gsv, conditions.topic) : nullptr;
  std::vector<TopicId> parts;
  parts.reserve(conditions.marked_in.size() + 2);
  TopicId all = kNoTopic;
  // Runs on every way out, success included. It passes over the caller's own topic, which is not
  // this function's to delete.
  const ScopeGuard free_nodes([&] {
    if (all != kNoTopic) TopDelete(gsv, all, false);
    for (const TopicId part : parts) {
      if (part != conditions.topic) TopDeleteUnused(gsv, part);
    }
  });
  const auto compare_with_zero = [&](const char* field, Operator op) {
    TopicId test = kNoTopic;
    // A missing field fails the call. Leaving its test out would let in documents that the
    // restriction excludes.
    if (DlfdFind(gsv, field, HashMiss::kReport) == nullptr) return kFailed;
    ZUM_TRY(TopFieldNew(gsv, set, &test, nullptr, field, op, "0"));
    parts.push_back(test);
    return kOk;
  };

  for (const char* field : conditions.marked_in)
    ZUM_TRY(compare_with_zero(field, Operator::kGreater));
  if (conditions.topic != kNoTopic) parts.push_back(conditions.topic);
  if (conditions.unmarked_in != nullptr) ZUM_TRY(compare_with_zero(conditions.unmarked_in, Operator::kEqual));
  // A lone test or topic needs no AND above it.
  if (parts.size() > 1) {
    ZUM_TRY(TopNew(gsv, set, &all, nullptr, Operator::kAnd));
    for (const TopicId part : parts)
      ZUM_TRY(TopLink(gsv, nullptr, all, part));
  }
  // `parts` cannot be empty here, as `PretSecurity` returns early when there are no conditions.
  return DlfdNewNumbered(gsv, {.kind = kind, .tree = all != kNoTopic ? all : parts.front()}, out);
}

}  // namespace

StatusCode PretSecurity(GlobalState* gsv, Retrieval* retrieval, const PretNewArgs& args) {
  const Conditions conditions = ConditionsOf(gsv, args);
  // Two marked fields already need compiling, to a tree that asks for both to be above 0.
  if (conditions.topic == kNoTopic && conditions.unmarked_in == nullptr && conditions.marked_in.size() <= 1) {
    return conditions.marked_in.empty() ? kOk : DlfdKeep(gsv, conditions.marked_in[0], &retrieval->restriction_field);
  }
  // Without a query, this field is all that a later search within the results has to go by.
  const TFieldKind kind = retrieval->request.query.given() ? TFieldKind::kComputed : TFieldKind::kStored;
  // Set only on this path, where the field is made here; one kept above existed before.
  retrieval->request.restriction.owned = true;
  ZUM_TRY(Compile(gsv, conditions, kind, &retrieval->restriction_field));
  // Kept apart, because `restriction_field` now names the compiled field.
  return DlfdKeep(gsv, args.restriction_field, &retrieval->given_restriction);
}

}  // namespace zum
