/*
 * Opens and closes sessions with gateways, and the tables in them. PtlSessionOpen reads the
 * configuration, picks a driver, opens the character map and starts the gateway's session;
 * PtlTableOpen then starts a table and copies its field descriptions. Sessions and tables live on
 * the session's heap, so closing the session frees the tables' memory too, and tables must be
 * closed first. In both, `started` records whether the gateway is owed a closing call, which lets
 * the close functions also undo a half-finished opening.
 */
#include "collection/gateways/gateway.h"

#include <algorithm>

#include "collection/gateways/configuration.h"
#include "collection/gateways/methods.h"
#include "collection/gateways/registry.h"
#include "collection/gateways/stream.h"
#include "collection/handles/records.h"
#include "collection/handles/session.h"
#include "collection/record/collection.h"
#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "messages/gateways.h"
#include "storage/channels/channel_layer.h"
#include "text/documents/document_table.h"

namespace zum {
namespace {

constexpr int kSessionPageKb = 1;
constexpr PtlFieldDesc kDefaultField = {.name = kTextField, .width = INT16_MAX, .type = ZUM_GATEWAY_STREAM};
constexpr const PtlFieldDesc* kDefaultFields[] = {&kDefaultField};

// Null when the owner is a knowledge base; the type is tested before the cast.
CollectionHandle* CollectionOf(const PtlSession* session) {
  return session->owner->type == HandleType::kCollection ? static_cast<CollectionHandle*>(session->owner) : nullptr;
}

// Fills what the requests for a new session and a new table have in common.
template <typename Request>
Request RequestOf(const PtlSession* session) {
  auto request = SizedRecord<Request>();
  request.session = session->session;
  request.owner = session->owner;
  request.collection = CollectionOf(session);
  return request;
}

// `ZUM_OPENED_ON_STUB` when there is no such gateway.
StatusCode ChooseDriver(GlobalState* gsv, PtlSession* session, const char* name) {
  if (PtlResolve(gsv, name, &session->driver) == kOk) return kOk;
  const CollectionHandle* collection = CollectionOf(session);
  const char* owner = collection != nullptr ? collection->path.c_str() : "<kbase>";
  MSG_report(gsv, MessageLevel::kWarning, msg::kGatewayUnknown, name != nullptr ? name : "", owner);
  // An unknown gateway is only a warning as long as the stub can stand in, and the distinct status
  // tells the caller so. Without the stub, opening fails.
  if (PtlResolve(gsv, ZUM_STUB_GATEWAY, &session->driver) == kOk) return ZUM_OPENED_ON_STUB;
  return ReportFailure(gsv, msg::kGatewayUnknown, ZUM_STUB_GATEWAY, owner);
}

StatusCode StartSession(GlobalState* gsv, PtlSession* session) {
  auto request = RequestOf<PtlSessionNewArgs>(session);
  request.repository = session->repository;
  request.user = session->user;
  request.configuration = session->configuration;
  const std::int16_t answer = AskGateway(gsv, session, method::kSessionNew, &session->gateway_session, &request);
  // Any answer from 0 up means that the gateway has a session to free. A positive one is passed on
  // to the caller.
  session->started = answer >= 0;
  return session->started ? answer : ReportFailedMethod(gsv, session, method::kSessionNew.name(), answer);
}

// Copies the descriptions, names included, to the session's heap, so that they outlast the
// gateway's own record. Both arrays share the same name strings.
StatusCode CopyFields(GlobalState* gsv, PtlTable* table, std::span<const PtlFieldDesc* const> described) {
  Heap* heap = table->session->heap;
  auto* fields = HeapNewArray<PtlField>(gsv, heap, described.size());
  auto* served = HeapNewArray<GatewayField>(gsv, heap, described.size());
  if (fields == nullptr || served == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  for (std::size_t i = 0; i < described.size(); ++i) {
    const PtlFieldDesc& field = *described[i];
    const char* name = HEAP_strdup(gsv, heap, field.name);
    if (name == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
    fields[i] = {name, field.width, field.flags, static_cast<PtlFieldType>(field.type)};
    served[i] = {name, field.width, static_cast<GatewayFieldKind>(field.type)};
  }
  // Set only when every field has been copied, so a failure never leaves a table with half a list.
  table->fields = {fields, described.size()};
  table->served = {served, described.size()};
  return kOk;
}

// A count of 0 is complete even without a list. Otherwise the list, each entry and each name must
// be non-null.
bool IsComplete(const PtlTableInfo& info) {
  const auto named = [](const PtlFieldDesc* field) { return field != nullptr && field->name != nullptr; };
  return info.field_count == 0 ||
         (info.fields != nullptr && std::all_of(info.fields, info.fields + info.field_count, named));
}

StatusCode PtlTableGetInfo(GlobalState* gsv, PtlTable* table) {
  const PtlSession* session = table->session;
  // A gateway that does not describe its documents table is taken to have the single default
  // stream field. For any other table the method is required.
  if (method::kTableGetInfo.of(session) == nullptr && EqualIgnoringCase(gsv, table->name, kDocumentsTable)) {
    return CopyFields(gsv, table, kDefaultFields);
  }
  auto request = SizedRecord<PtlTableInfoArgs>();
  request.fields_wanted = ZUM_YES;
  PtlTableInfo* info = nullptr;
  ZUM_TRY(CallRequired(gsv, session, method::kTableGetInfo, table->gateway_table, &request, &info));
  // Runs after CopyFields has finished, and also when the answer is malformed, so the gateway gets
  // its record back either way.
  const ScopeGuard give_back([&] {
    if (info != nullptr) CallOptional(gsv, session, method::kTableGetInfoFree, table->gateway_table, info);
  });
  if (info == nullptr || !IsComplete(*info)) return ReportMalformedAnswer(gsv, session, method::kTableGetInfo.name());
  return CopyFields(gsv, table, {info->fields, info->field_count});
}

}  // namespace

StatusCode PtlSessionOpen(SessionHandle* session, PtlSession** out, const char* configuration, const char* gateway,
                          Handle* owner) {
  GlobalState* gsv = SesGlobalState(session);
  *out = nullptr;
  ZUM_TRY(PtlRegistryInit(gsv));
  ScopedHeap heap(gsv, "PtlSession", kSessionPageKb, kSessionPageKb);
  auto* opened = heap ? HeapNew<PtlSession>(gsv, heap.get()) : nullptr;
  if (opened == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  *opened = {.heap = heap.release(), .session = session, .owner = owner};
  // From here on a failure closes the half-open session. While `started` is false, that makes no
  // SessionFree call.
  ScopeGuard undo([&] { PtlSessionClose(gsv, opened); });

  // Must come before the driver is chosen, since a gateway named in the file takes precedence over
  // the argument.
  if (configuration != nullptr && IO_file_exists(gsv, configuration)) ZUM_TRY(PtlCdbRead(gsv, opened, configuration));
  const StatusCode chosen = ChooseDriver(gsv, opened, opened->gateway_name != nullptr ? opened->gateway_name : gateway);
  if (chosen < kOk || CMAP_open(gsv, opened->character_map_name, &opened->character_map) != kOk) return kFailed;
  opened->built_in = IsBuiltinGateway(opened->driver);
  const StatusCode answer = StartSession(gsv, opened);
  if (answer < kOk) return kFailed;

  undo.dismiss();
  *out = opened;
  // Having fallen back to the stub matters more than the gateway's own positive answer, so that
  // status wins.
  return chosen != kOk ? chosen : answer;
}

StatusCode PtlSessionClose(GlobalState* gsv, PtlSession* session) {
  // The gateway is called first, while its driver is still held. The heap goes last because the
  // session record lies in it, which is why the status is kept in a local.
  const StatusCode status =
      session->started ? CallOptional(gsv, session, method::kSessionFree, session->gateway_session) : kOk;
  CMAP_close(gsv, session->character_map);
  DRVR_release(gsv, session->driver);
  HEAP_destroy(gsv, session->heap);
  return status;
}

StatusCode PtlTableOpen(GlobalState* gsv, PtlSession* session, PtlTable** out, const char* name) {
  *out = nullptr;
  auto* table = HeapNew<PtlTable>(gsv, session->heap);
  const char* own_name = HEAP_strdup(gsv, session->heap, name);
  if (table == nullptr || own_name == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  *table = {.session = session, .name = own_name};
  // The undo closes the table at the gateway if it was started; its memory stays on the session's
  // heap until the session closes.
  ScopeGuard undo([&] { PtlTableClose(gsv, table); });

  auto request = RequestOf<PtlTableNewArgs>(session);
  // The gateway is given the configured name, while `table->name` keeps the caller's. With
  // `gwtable: "Mail"`, it is asked for "Mail" though the table is still DOCUMENTS here.
  request.name = session->table_name != nullptr ? session->table_name : name;
  request.key_field = session->key_field;
  ZUM_TRY(CallOptional(gsv, session, method::kTableNew, session->gateway_session, &table->gateway_table, &request));
  // Set before the fields are asked for, so that a failure there still frees the gateway's table.
  table->started = true;
  ZUM_TRY(PtlTableGetInfo(gsv, table));

  undo.dismiss();
  *out = table;
  return kOk;
}

StatusCode PtlTableClose(GlobalState* gsv, PtlTable* table) {
  // Each DetachStream must take the first stream off the list, or the loop would not end. All are
  // detached before the gateway frees the table.
  while (table->streams != nullptr)
    DetachStream(gsv, table->streams);
  return table->started ? CallOptional(gsv, table->session, method::kTableFree, table->gateway_table) : kOk;
}

}  // namespace zum
