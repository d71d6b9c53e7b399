// The exported calls of TFields. A session holds one reference to each field that it has made.

#include "zum/tfields.h"

#include <algorithm>

#include "api/frame/call_frame.h"
#include "api/search/query_tree.h"
#include "collection/handles/session.h"
#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/strings/strings.h"
#include "engine/doclist/access.h"
#include "engine/doclist/tfield_runs.h"
#include "engine/doclist/tfields.h"

namespace zum {
namespace {

StatusCode NewField(GlobalState* gsv, SessionHandle* session, char* name, const DlfdNewArgs& args, const char* source,
                    ZumTField* out) {
  TField* field = nullptr;
  if (DlfdNew(gsv, name != nullptr ? name : "", args, &field) != kOk) return kFailed;
  ScopeGuard undo([&] { DlfdRelease(gsv, field->name()); });
  if (source != nullptr && DfldCopy(gsv, field->name(), source) != kOk) return kFailed;
  ZUM_TRY(ObjVectorAppend(gsv, &session->fields, field->name()));

  undo.dismiss();
  if (name != nullptr && *name == '\0') STR_copy(gsv, name, field->name(), ZUM_TFIELD_NUMBER_SIZE);
  if (out != nullptr) *out = field->name();
  return kOk;
}

StatusCode DfldNew(GlobalState* gsv, SessionHandle* session, const ZumTFieldNewArgs& args, ZumTField* out) {
  const VectorKind width = args.values == ZUM_TFIELD_SCORES ? VectorKind::kScore : VectorKind::kBit;
  return NewField(gsv, session, args.name, {.width = width}, args.source, out);
}

bool HoldsScores(std::int32_t values, const QueryTree& tree) {
  if (values == ZUM_TFIELD_BITS || values == ZUM_TFIELD_SCORES) return values == ZUM_TFIELD_SCORES;
  return tree.get() != kNoTopic && TpopScoreKind(tree.top_op()) == ScoreKind::kScoreByte;
}

StatusCode DfldBoundNew(GlobalState* gsv, SessionHandle* session, const ZumTFieldBoundNewArgs& args, ZumTField* out) {
  if (args.query == nullptr && args.map == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
  if (args.query != nullptr && args.map != nullptr) return ZUM_ERROR_BAD_ARGUMENT;
  QueryTree tree(gsv);
  ZUM_TRY(tree.parse(session, {.text = args.query,
                               .parser = args.parser,
                               .map_count = args.map != nullptr ? args.map_count : std::uint16_t{0},
                               .map = args.map,
                               .knowledge_bases = {static_cast<std::int16_t>(args.kb_count), args.kbs},
                               .map_parser = args.parser}));
  const VectorKind width = HoldsScores(args.values, tree) ? VectorKind::kScore : VectorKind::kBit;
  return NewField(gsv, session, args.name, {.tree = tree.get(), .width = width}, nullptr, out);
}

StatusCode DfldIterate(GlobalState* gsv, ZumTField field, ZumTFieldIterateArgs* args) {
  auto cursor = static_cast<std::uint32_t>(args->cursor);
  if (cursor == kRunsEnded) return kFailed;
  ValueRun run;
  StatusCode status = kOk;
  // A value that has been removed may still be stored, as 0.
  while (status == kOk && run.value == 0)
    status = DfldRunNext(gsv, field, &cursor, &run);
  if (status != kOk && status != kEnd) return kFailed;
  if (status == kEnd) run = {};
  args->first = run.first;
  args->count = run.length;
  args->value = run.value;
  args->cursor = static_cast<std::int32_t>(cursor);
  return kOk;
}

StatusCode DfldWriteRange(GlobalState* gsv, ZumTField field, const ZumTFieldRange* range) {
  if (range == nullptr) return ZUM_ERROR_BAD_RECORD;
  if (range->count > UINT32_MAX - range->first) return ZUM_ERROR_BAD_ARGUMENT;
  if (DlfdFind(gsv, field, HashMiss::kReport) == nullptr) return kFailed;
  const StatusCode status = DlstRngWrInt(gsv, SessionList(gsv), range->first, range->count, field, {range->value, {}});
  return status == kOk ? kOk : kFailed;
}

StatusCode DfldFree(GlobalState* gsv, SessionHandle* session, ZumTField field) {
  const auto* own = std::find_if(session->fields.begin(), session->fields.end(),
                                 [&](const char* name) { return Stricmp(gsv, name, field) == 0; });
  if (own == session->fields.end()) return ZUM_ERROR_NOT_LISTED;
  const char* name = *own;
  ObjVectorRemove(&session->fields, name);
  return DlfdRelease(gsv, name) == kOk ? kOk : kFailed;
}

}  // namespace
}  // namespace zum

using namespace zum;

ZumStatus ZumTFieldNew(ZumSession session, ZumTField* out, const ZumTFieldNewArgs* args) {
  ClearOutput(out);
  return ApiCall(session, args,
                 [&](GlobalState* gsv, SessionHandle* record) { return DfldNew(gsv, record, *args, out); });
}

ZumStatus ZumTFieldBoundNew(ZumSession session, ZumTField* out, const ZumTFieldBoundNewArgs* args) {
  ClearOutput(out);
  return ApiCall(session, args,
                 [&](GlobalState* gsv, SessionHandle* record) { return DfldBoundNew(gsv, record, *args, out); });
}

ZumStatus ZumTFieldIterate(ZumSession session, ZumTField field, ZumTFieldIterateArgs* args) {
  if (field == nullptr) return ZUM_ERROR_BAD_HANDLE;
  return ApiCall(session, args, [&](GlobalState* gsv, SessionHandle*) { return DfldIterate(gsv, field, args); });
}

ZumStatus ZumTFieldWriteRange(ZumSession session, ZumTField field, const ZumTFieldRange* range) {
  if (field == nullptr) return ZUM_ERROR_BAD_HANDLE;
  return ApiCall(session, [&](GlobalState* gsv, SessionHandle*) { return DfldWriteRange(gsv, field, range); });
}

ZumStatus ZumTFieldFree(ZumSession session, ZumTField field) {
  if (field == nullptr) return ZUM_ERROR_BAD_HANDLE;
  return ApiCall(session, [&](GlobalState* gsv, SessionHandle* record) { return DfldFree(gsv, record, field); });
}
