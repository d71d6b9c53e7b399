/*
 * Builds the TField that holds one bit per document for a security level, a query or both.
 * `DfldSecSetup` decides whether a field is needed and whether the shared one will do; otherwise
 * `MakeRestriction` assembles the query tree, and `DfldSecCreate` makes a field of it. The names
 * of default fields are recorded through `DlfdDefaultSecurity`, where later calls find them.
 */
#include "engine/doclist/security.h"

#include <string>

#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "engine/partition/partition.h"
#include "messages/tfields.h"
#include "topic/model/editing.h"
#include "topic/model/field_nodes.h"
#include "topic/model/holders.h"
#include "topic/model/precedence.h"

namespace zum {
namespace {

StatusCode MakeRestriction(GlobalState* gsv, const char* name, std::uint32_t level, TopicId query, TField** out) {
  TopicId level_test = kNoTopic;
  TopicId both = kNoTopic;
  TopicId copy = kNoTopic;
  // Runs on every way out, success included. The And node goes before the level test that it links
  // to. The caller's `query` is not among the nodes given up.
  const ScopeGuard free_nodes([&] {
    if (copy != kNoTopic) TopRelease(gsv, copy);
    if (both != kNoTopic) TopDeleteUnused(gsv, both);
    if (level_test != kNoTopic) TopDeleteUnused(gsv, level_test);
  });

  TopicId tree = query;
  if (level != kNoSecurityLevel) {
    ZUM_TRY(
        TopFieldNew(gsv, nullptr, &level_test, nullptr, kSecurityField, Operator::kSecurity, std::to_string(level)));
    if (query != kNoTopic) ZUM_TRY(DfldSecCombine(gsv, &both, query, level_test));
    // A level alone is tested by itself; without a level the tree stays the caller's query.
    tree = query != kNoTopic ? both : level_test;
  }
  ZUM_TRY(TopApplyPrecedence(gsv, nullptr, tree, &copy));
  // `copy` may still be unset after a successful call, and then the tree itself is used.
  return DfldSecCreate(gsv, copy != kNoTopic ? copy : tree, name, TFieldKind::kStored, out);
}

}  // namespace

StatusCode DfldSecCreate(GlobalState* gsv, TopicId tree, const char* name, TFieldKind kind, TField** out) {
  return DlfdNew(gsv, name, {.kind = kind, .tree = tree, .width = VectorKind::kBit}, out);
}

StatusCode DfldSecCombine(GlobalState* gsv, TopicId* out, TopicId tree, TopicId level) {
  ZUM_TRY(TopNew(gsv, nullptr, out, nullptr, Operator::kAnd));
  if (TopLink(gsv, nullptr, *out, tree) == kOk && TopLink(gsv, nullptr, *out, level) == kOk) return kOk;
  // Clearing `*out` along with the deletion keeps the guard in `MakeRestriction` from handing the
  // same node back again.
  TopDelete(gsv, std::exchange(*out, kNoTopic), false);
  return kFailed;
}

StatusCode DfldSecSetup(GlobalState* gsv, const char* name, std::uint32_t level, TopicId tree, TField** out) {
  *out = nullptr;
  if (name == nullptr) name = kInstanceSecurityField;
  // Success with a null field: nothing was asked for, so nothing is restricted. Level 0 does not
  // count as absent.
  if (tree == kNoTopic && level == kNoSecurityLevel) return kOk;

  const bool is_default = tree == kNoTopic && level == 0;
  if (const char* shared = DlfdDefaultSecurity(gsv); is_default && *name == '\0' && shared != nullptr) {
    *out = DlfdFind(gsv, shared, HashMiss::kReport);
    return DlfdAddRef(gsv, shared);
  }
  if (MakeRestriction(gsv, name, level, tree, out) != kOk) return ReportError(gsv, msg::kSecuritySetupFailed);
  if (is_default) DlfdDefaultSecurity(gsv, (*out)->name());
  return kOk;
}

}  // namespace zum
