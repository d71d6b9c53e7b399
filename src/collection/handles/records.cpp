/*
 * Allocates the results that are handed to the application, each behind a hidden `ResultHead`, and
 * the further blocks that live as long as a result does. A record starts without parts;
 * `ResultPartNew` pushes each new block on the list in the head, so that `ObjRecordFree` can give
 * back the whole result in one call. Texts become parts too, either copied as they are or
 * converted by the session's character map.
 */
#include "collection/handles/records.h"

#include <algorithm>
#include <cstring>

#include "collection/handles/session.h"
#include "core/runtime/heap.h"

namespace zum {

struct alignas(std::max_align_t) ResultHead::Part {
  Part* next;
};

namespace {

template <typename Head>
Head* NewBlock(GlobalState* gsv, std::size_t count, std::size_t item_size) {
  // Dividing keeps the test itself from overflowing. A product that wrapped would give a block too
  // small for its items.
  const bool fits = item_size == 0 || count <= (SIZE_MAX - sizeof(Head)) / item_size;
  void* block =
      fits ? HEAP_alloc_huge(gsv, gsv->root_heap, sizeof(Head) + count * item_size, HeapColor::kHandle) : nullptr;
  if (block == nullptr) FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  return static_cast<Head*>(block);
}

}  // namespace

void* ObjRecordNew(Handle* owner, std::size_t size, const char* kind) {
  auto* head = NewBlock<ResultHead>(owner->root->gsv, 1, size);
  if (head == nullptr) return nullptr;
  *head = {.kind = kind, .owner = owner, .owner_type = owner->type, .parts = nullptr};
  return head + 1;
}

void ObjRecordFree(GlobalState* gsv, void* record) {
  if (record == nullptr) return;
  ResultHead* head = HeadOf(record);
  // The next part is read out of the current one before that is freed.
  while (head->parts != nullptr)
    HEAP_free_huge(gsv, gsv->root_heap, std::exchange(head->parts, head->parts->next));
  head->kind = nullptr;
  HEAP_free_huge(gsv, gsv->root_heap, head);
}

void* ResultPartNew(void* record, std::size_t count, std::size_t item_size) {
  ResultHead* head = HeadOf(record);
  auto* part = NewBlock<ResultHead::Part>(head->owner->root->gsv, count, item_size);
  if (part == nullptr) return nullptr;
  part->next = std::exchange(head->parts, part);
  return part + 1;
}

char* ResultCopy(void* record, std::string_view text) {
  // The block comes zeroed, so the extra byte already ends the text.
  char* copy = ResultArray<char>(record, text.size() + 1);
  if (copy != nullptr) std::copy(text.begin(), text.end(), copy);
  return copy;
}

// A map may lengthen the text, and then says how much room a second try needs.
StatusCode ResultExport(void* record, const char* text, const char** out) {
  *out = nullptr;
  if (text == nullptr) return kOk;
  const SessionHandle* session = HeadOf(record)->owner->session;
  GlobalState* gsv = SesGlobalState(session);
  std::size_t needed = std::strlen(text) + 1;
  // For a text of 3 characters the first block has 4 bytes; if the map then asks for 6, the second
  // try gets 6. The short block stays a part of the record until the record is freed.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::size_t size = needed;
    char* copy = ResultArray<char>(record, size);
    if (copy == nullptr || CMAP_export_huge(gsv, session->character_map, copy, text, size, &needed) == 0) break;
    if (needed > size) continue;
    *out = copy;
    return kOk;
  }
  return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
}

}  // namespace zum
