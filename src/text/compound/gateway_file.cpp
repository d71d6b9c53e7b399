#include "text/compound/gateway_file.h"

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/streams/memory_stream.h"
#include "storage/channels/scoped_channel.h"
#include "storage/files/file_system.h"
#include "storage/paths/temp_names.h"
#include "storage/streams/file_stream.h"

namespace zum {
namespace {

struct GatewayFileStream : Dstr {
  PathBuffer path;
  bool created = false;
};

StatusCode RefuseOpen(GlobalState*, Dstr*, const DstrDocRef*) { return kFailed; }

StatusCode Free(GlobalState* gsv, Dstr* stream) {
  auto* self = static_cast<GatewayFileStream*>(stream);
  DstrFree(gsv, self->upstream);
  const StatusCode status = self->created ? IO_unlink(gsv, self->path.c_str()) : kOk;
  HeapDelete(gsv, gsv->root_heap, self);
  return status;
}

StatusCode CopyBlocks(const ScopedDstr& source, const ScopedChannel& file) {
  for (;;) {
    const int item = source.next();
    if (item < 0) return item == kEnd ? kOk : kFailed;
    if (item != kTokenBlock) continue;
    const std::string_view text = TextOf(source->value_as<DstrTextBlock>());
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    if (!bytes.empty() && !file.write_exactly(bytes)) return kFailed;
  }
}

StatusCode Fill(GlobalState* gsv, const CompAccessor& document, const char* field, GatewayFileStream* self) {
  ScopedChannel file(gsv);
  ZUM_TRY(IO_tmpname(gsv, &self->path));
  ZUM_TRY(file.open(self->path.c_str(), OpenMode::kCreate | OpenMode::kExclusive));
  self->created = true;

  ScopedDstr source(gsv);
  ZUM_TRY(document.stream(gsv, document, field, DstrFileMode::kText, source.out()));
  ZUM_TRY(CopyBlocks(source, file));
  ZUM_TRY(file.close());
  return DstrMemNew(gsv, self->path, DstrMemMode::kBorrow, &self->upstream);
}

}  // namespace

StatusCode DstrFptlNew(GlobalState* gsv, const CompAccessor& document, const char* field, Dstr** out) {
  *out = nullptr;
  auto* self = HeapNew<GatewayFileStream>(gsv, gsv->root_heap);
  if (self == nullptr) return kFailed;
  self->type = DstrType::kGatewayFile;
  self->open = RefuseOpen;
  self->free = Free;
  self->next = DstrPassNext;

  ScopedDstr stream(gsv, self);
  if (Fill(gsv, document, field, self) != kOk) return kFailed;
  *out = stream.release();
  return kOk;
}

}  // namespace zum
