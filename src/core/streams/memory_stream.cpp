/*
 * Serves bytes in memory through the function pointers of a `Dstr`, either one at a time or all
 * that remain at once. Both ways share `position`, so they can be mixed, and opening sets it back
 * to 0. The mode decides whether `bytes` views the caller's memory or a block that the stream
 * frees.
 */
#include "core/streams/memory_stream.h"

#include <algorithm>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"

namespace zum {
namespace {

constexpr char kScrambledEndMark = '\xFF';

struct MemoryStream : Dstr {
  std::string_view bytes;
  std::size_t position = 0;
  // Stays null for borrowed bytes; otherwise the block that `Free` gives back.
  const char* owned = nullptr;
};

MemoryStream* Self(Dstr* stream) { return static_cast<MemoryStream*>(stream); }

StatusCode Rewind(GlobalState*, Dstr* stream, const DstrDocRef*) {
  Self(stream)->position = 0;
  return kOk;
}

int NextByte(GlobalState*, Dstr* stream) {
  MemoryStream* self = Self(stream);
  if (self->position == self->bytes.size()) return kEnd;
  // The cast keeps bytes above 0x7F from turning negative.
  return static_cast<unsigned char>(self->bytes[self->position++]);
}

std::string_view RemainingBytes(GlobalState*, Dstr* stream) {
  MemoryStream* self = Self(stream);
  // Moves to the end while taking the old position, so the next read gives `kEnd`.
  return self->bytes.substr(std::exchange(self->position, self->bytes.size()));
}

StatusCode Free(GlobalState* gsv, Dstr* stream) {
  MemoryStream* self = Self(stream);
  HEAP_free_huge(gsv, gsv->root_heap, self->owned);
  HeapDelete(gsv, gsv->root_heap, self);
  return kOk;
}

StatusCode TakeCopy(GlobalState* gsv, MemoryStream* self, bool scrambled) {
  // Without an end mark `find` gives `npos` and the whole text is taken. The mark itself is left
  // out; 0xBE is read as 0x41.
  const std::string_view source = scrambled ? self->bytes.substr(0, self->bytes.find(kScrambledEndMark)) : self->bytes;
  char* copy = HeapNewArray<char>(gsv, gsv->root_heap, source.size());
  if (copy == nullptr) return kFailed;
  std::transform(source.begin(), source.end(), copy, [=](char c) { return scrambled ? static_cast<char>(~c) : c; });
  self->owned = copy;
  self->bytes = {copy, source.size()};
  return kOk;
}

}  // namespace

StatusCode DstrMemNew(GlobalState* gsv, std::string_view bytes, DstrMemMode mode, Dstr** out) {
  *out = nullptr;
  auto* self = HeapNew<MemoryStream>(gsv, gsv->root_heap);
  if (self == nullptr) return kFailed;
  self->type = DstrType::kMemory;
  self->open = Rewind;
  self->free = Free;
  self->next = NextByte;
  self->next_span = RemainingBytes;
  self->bytes = bytes;

  ScopedDstr stream(gsv, self);
  if (mode == DstrMemMode::kAdopt) {
    // Set only after the stream's own allocation has succeeded, so a failure leaves the block with
    // the caller.
    self->owned = bytes.data();
  } else if (mode != DstrMemMode::kBorrow) {
    ZUM_TRY(TakeCopy(gsv, self, mode == DstrMemMode::kScrambled));
  }
  *out = stream.release();
  return kOk;
}

}  // namespace zum
