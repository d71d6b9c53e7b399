// The exported calls by which an application defines a gateway, and by which that reads the document it serves.

#include "api/frame/call_frame.h"
#include "collection/gateways/registry.h"
#include "collection/handles/root.h"
#include "collection/handles/session.h"
#include "engine/doclist/access.h"
#include "text/documents/document_table.h"

namespace zum {
namespace {

StatusCode PtlDefineGateway(GlobalState* gsv, const ZumSessionDefineGatewayArgs& args) {
  if (args.name == nullptr || *args.name == '\0') return ZUM_ERROR_MISSING_ARGUMENT;
  // The registry has to exist before a gateway can be entered in it, so this comes first at each
  // definition.
  ZUM_TRY(PtlRegistryInit(gsv));
  return PtlRegister(gsv, args);
}

StatusCode PtlDocRead(GlobalState* gsv, const PtlDocContext& context, const char* field, std::span<char> out) {
  if (field == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
  // ZUM_KEY_FIELD is a marker compared by address, not a name to be read. It must be replaced
  // before the field is used as a string.
  if (field == ZUM_KEY_FIELD) field = kKeyField;  // NOLINT(performance-no-int-to-ptr)
  // The number belongs to the list that the context carries, which is why the session's list is
  // not used here.
  const auto entry = static_cast<DlstEntry>(context.document);
  return DlstFieldText(gsv, static_cast<Dlst*>(context.list), entry, field, out) == kOk ? kOk : kFailed;
}

}  // namespace
}  // namespace zum

using namespace zum;

ZumStatus ZumSessionDefineGateway(ZumSession session, const ZumSessionDefineGatewayArgs* args) {
  return ApiCall(session, args, [&](GlobalState* gsv, SessionHandle*) { return PtlDefineGateway(gsv, *args); });
}

ZumStatus ZumPtlDocRead(const PtlDocContext* document, const char* field, char* buffer, int32_t size) {
  // At least one byte is needed for the terminating zero, which is written before the remaining
  // checks so that their failures leave an empty string.
  if (buffer == nullptr || size <= 0) return ZUM_ERROR_BAD_ARGUMENT;
  *buffer = '\0';
  if (document == nullptr || document->instance == nullptr) return ZUM_ERROR_BAD_HANDLE;
  // A gateway holds no session handle, so the frame is entered on the root of the instance named
  // in its context.
  return ApiFrame(static_cast<GlobalState*>(document->instance)->root, HandleType::kRoot, [&](GlobalState* gsv) {
    return PtlDocRead(gsv, *document, field, {buffer, static_cast<std::size_t>(size)});
  });
}
