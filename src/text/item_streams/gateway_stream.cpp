#include "text/item_streams/gateway_stream.h"

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "text/item_streams/item_reader.h"

namespace zum {
namespace {

struct GatewayStream : Dstr {
  PtlStream* source = nullptr;
  ItemReader items;
};

GatewayStream* Self(Dstr* stream) { return static_cast<GatewayStream*>(stream); }

StatusCode RefuseOpen(GlobalState*, Dstr*, const DstrDocRef*) { return kFailed; }

int Next(GlobalState* gsv, Dstr* stream) {
  GatewayStream* self = Self(stream);
  return self->items.next(
      gsv, self, [&](PtlStreamItems** out) { return gsv->gateway_services->stream_read(gsv, self->source, out); });
}

StatusCode Free(GlobalState* gsv, Dstr* stream) {
  GatewayStream* self = Self(stream);
  const StatusCode status = self->source != nullptr ? gsv->gateway_services->stream_close(gsv, self->source) : kOk;
  HeapDelete(gsv, gsv->root_heap, self);
  return status;
}

}  // namespace

StatusCode DstrPtlNew(GlobalState* gsv, PtlTable* table, const PtlStreamNewArgs& request, Dstr** out) {
  *out = nullptr;
  if (gsv->gateway_services == nullptr) return MSG_internal(gsv, kInternalError, "the gateways have not been started");
  auto* self = HeapNew<GatewayStream>(gsv, gsv->root_heap);
  if (self == nullptr) return kFailed;
  self->type = DstrType::kGateway;
  self->open = RefuseOpen;
  self->free = Free;
  self->next = Next;

  ScopedDstr stream(gsv, self);
  PtlStream* source = nullptr;
  if (gsv->gateway_services->stream_open(gsv, table, request, &source) != kOk) return kFailed;
  self->source = source;
  *out = stream.release();
  return kOk;
}

}  // namespace zum
