#include "text/item_streams/application_stream.h"

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/tasks/gate.h"
#include "messages/streams.h"
#include "text/item_streams/item_reader.h"

namespace zum {
namespace {

struct ApplicationStream : Dstr {
  ZumTokenStream source{};
  PtlDocContext document{};
  ItemReader items;
  bool is_open = false;
};

ApplicationStream* Self(Dstr* stream) { return static_cast<ApplicationStream*>(stream); }

StatusCode CheckAnswer(GlobalState* gsv, const char* routine, std::int16_t answer) {
  return answer == 0 ? kOk : ReportFailure(gsv, msg::kApplicationStreamFailed, routine, answer);
}

StatusCode Open(GlobalState* gsv, Dstr* stream, const DstrDocRef* document) {
  ApplicationStream* self = Self(stream);
  self->is_open = false;
  if (document == nullptr) return kFailed;
  self->items = {};
  self->document = {.instance = gsv, .list = document->list, .document = document->key};
  ZUM_TRY(CheckAnswer(gsv, "open", XcbCall(gsv, self->source.open, self->source.data, &self->document)));
  self->is_open = true;
  return kOk;
}

int Next(GlobalState* gsv, Dstr* stream) {
  ApplicationStream* self = Self(stream);
  if (!self->is_open) return kEnd;
  return self->items.next(gsv, self, [&](PtlStreamItems** out) {
    return CheckAnswer(gsv, "read", XcbCall(gsv, self->source.read, self->source.data, out));
  });
}

StatusCode Free(GlobalState* gsv, Dstr* stream) {
  const ZumTokenStream source = Self(stream)->source;
  HeapDelete(gsv, gsv->root_heap, Self(stream));
  return source.close != nullptr ? CheckAnswer(gsv, "close", XcbCall(gsv, source.close, source.data)) : kOk;
}

}  // namespace

StatusCode DstrWrpAppStream(GlobalState* gsv, void* hook, Dstr** out) {
  *out = nullptr;
  auto* self = HeapNew<ApplicationStream>(gsv, gsv->root_heap);
  if (self == nullptr) return kFailed;
  self->type = DstrType::kGateway;
  self->open = Open;
  self->free = Free;
  self->next = Next;
  ScopedDstr stream(gsv, self);

  const auto [callback, user_data] = *static_cast<const ApplicationStreamHook*>(hook);
  ZumTokenStream source = {.size = sizeof source, .version = ZUM_RECORD_VERSION};
  ZUM_TRY(CheckAnswer(gsv, "hook", XcbCall(gsv, callback, user_data, &source, sizeof source)));
  self->source = source;
  if (source.open == nullptr || source.read == nullptr) return ReportFailure(gsv, msg::kApplicationStreamIncomplete);
  *out = stream.release();
  return kOk;
}

}  // namespace zum
