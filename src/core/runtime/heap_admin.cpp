/*
 * Creates, configures and destroys heaps. The root heap's record lies in the HeapList, and the
 * records of the other heaps are blocks of the root heap, linked behind it in a list that
 * `heap_list->mutex` guards. HEAP_list_init must therefore come before HEAP0_init, and that before
 * any HEAP_create, with the ending calls in reverse order. The page and reserve work itself is
 * done by the heap_layout functions.
 */
#include "core/runtime/heap_admin.h"

#include <algorithm>
#include <utility>

#include "core/base/bytes.h"
#include "core/runtime/console.h"
#include "core/runtime/heap_layout.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "core/runtime/sync.h"

namespace zum {

using namespace heap_layout;

namespace {

constexpr int kDefaultFirstPageKb = 16;
constexpr int kDefaultGrowthKb = 4;
constexpr std::size_t kDefaultReserve = 8192;

// Negative sizes get the default just as 0 does, and larger requests are cut to kLargestPage.
std::size_t PageSize(int kilobytes, int default_kilobytes) {
  return std::min(static_cast<std::size_t>(kilobytes > 0 ? kilobytes : default_kilobytes) * kBytesPerKb, kLargestPage);
}

// The name is cut to leave one byte over, and the record must arrive zeroed for that byte to end
// the string. The growth size is only noted for later, while the first page is taken at once.
bool SetUp(GlobalState* gsv, Heap* heap, int first_page_kb, int growth_kb, const char* name) {
  if (name != nullptr) std::string_view(name).copy(heap->name.data(), heap->name.size() - 1);
  heap->next_page_size = PageSize(growth_kb, kDefaultGrowthKb);
  return AddPage(gsv, heap, PageSize(first_page_kb, kDefaultFirstPageKb));
}

// New heaps go in right behind the root, which stays first. Every enlisted heap thus has a
// `previous`, and Delist relies on that.
void Enlist(GlobalState* gsv, Heap* heap) {
  const ScopedLock lock(gsv, &gsv->heap_list->mutex);
  heap->previous = gsv->root_heap;
  heap->next = std::exchange(gsv->root_heap->next, heap);
  if (heap->next != nullptr) heap->next->previous = heap;
}

void Delist(GlobalState* gsv, Heap* heap) {
  const ScopedLock lock(gsv, &gsv->heap_list->mutex);
  heap->previous->next = heap->next;
  if (heap->next != nullptr) heap->next->previous = heap->previous;
}

}  // namespace

StatusCode HEAP_list_init(GlobalState* gsv) {
  void* memory = MEM_alloc(gsv, sizeof(HeapList), MemoryFill::kNone);
  if (memory == nullptr) return kFailed;
  gsv->heap_list = new (memory) HeapList();
  if (MUTEX_init(gsv, &gsv->heap_list->mutex) == kOk) return kOk;
  // Works through `gsv->heap_list`, which is why that is set before the mutex is made.
  HEAP_list_term(gsv);
  return kFailed;
}

StatusCode HEAP_list_term(GlobalState* gsv) {
  if (gsv->heap_list == nullptr) return kOk;
  MUTEX_free(gsv, &gsv->heap_list->mutex);
  MEM_free(gsv, std::exchange(gsv->heap_list, nullptr));
  return kOk;
}

StatusCode HEAP0_init(GlobalState* gsv) {
  Heap* root = &gsv->heap_list->root;
  if (!SetUp(gsv, root, 0, 0, "HEAP0")) return kFailed;
  // Set before the steps that can still fail, because HEAP0_term does nothing while `root_heap` is
  // null.
  gsv->root_heap = root;
  // The text marks the heap in a memory dump.
  if (HEAP_strdup(gsv, root, "OSTREL") != nullptr && HEAP_set_reserve(gsv, root, 0, nullptr, nullptr) == kOk)
    return kOk;
  HEAP0_term(gsv);
  return kFailed;
}

StatusCode HEAP0_term(GlobalState* gsv) {
  if (gsv->root_heap == nullptr) return kOk;
  HEAP_destroy(gsv, gsv->root_heap);
  // HEAP_destroy stops early for the root heap, so its mutex is freed here. Its record goes later,
  // with the HeapList.
  MUTEX_free(gsv, &gsv->root_heap->mutex);
  gsv->root_heap = nullptr;
  return kOk;
}

Heap* HEAP_create(GlobalState* gsv, int first_page_kb, int growth_kb, const char* name) {
  auto* heap = HeapNew<Heap>(gsv, gsv->root_heap);
  if (heap == nullptr) return nullptr;
  if (!SetUp(gsv, heap, first_page_kb, growth_kb, name)) {
    HeapDelete(gsv, gsv->root_heap, heap);
    return nullptr;
  }
  // Listed only when complete, so a walk over all heaps does not meet one without its first page.
  Enlist(gsv, heap);
  if (gsv->trace_heaps) IO_printf_stream(gsv, Display::kDebug, "*heap* %lx created\n", Shown(heap));
  return heap;
}

Heap* HEAP_create_reserved(GlobalState* gsv, int first_page_kb, int growth_kb, const char* name,
                           std::size_t reserve_size, LowMemoryCallback callback, void* user_data) {
  Heap* heap = HEAP_create(gsv, first_page_kb, growth_kb, name);
  if (heap == nullptr || HEAP_set_reserve(gsv, heap, reserve_size, callback, user_data) == kOk) return heap;
  HEAP_destroy(gsv, heap);
  return nullptr;
}

StatusCode HEAP_destroy(GlobalState* gsv, Heap* heap) {
  if (heap == nullptr) return kOk;
  if (gsv->trace_heaps) IO_printf_stream(gsv, Display::kDebug, "*heap* %lx destroyed\n", Shown(heap));
  {
    // The lock ends with this scope, before the mutex is freed and before Delist takes the list's
    // mutex. HEAP_stats takes those two in the opposite order, so holding both here could
    // deadlock.
    const ScopedLock lock(gsv, &heap->mutex);
    ReleaseAll(gsv, heap);
  }
  if (heap == gsv->root_heap) return kOk;

  Delist(gsv, heap);
  MUTEX_free(gsv, &heap->mutex);
  HeapDelete(gsv, gsv->root_heap, heap);
  return kOk;
}

// The native handle doubles as the on/off mark, so repeating a setting does nothing. No lock is
// taken, so no other thread may be using the heap during the switch.
StatusCode HEAP_set_locking(GlobalState* gsv, Heap* heap, bool on) {
  if (on == (heap->mutex.native != nullptr)) return kOk;
  return on ? MUTEX_init(gsv, &heap->mutex) : MUTEX_free(gsv, &heap->mutex);
}

StatusCode HEAP_set_reserve(GlobalState* gsv, Heap* heap, std::size_t size, LowMemoryCallback callback,
                            void* user_data) {
  const ScopedLock lock(gsv, &heap->mutex);
  // The old block goes first, so its room can serve the new reserve. It is also gone when the call
  // fails, for example with a size of 32753.
  DropReserve(gsv, heap, ReserveState::kNone);
  if (size > kMaxHeapBlock) return kFailed;
  heap->reserve = {.size = size != 0 ? size : kDefaultReserve, .callback = callback, .user_data = user_data};
  return TakeReserve(gsv, heap) ? kOk : kFailed;
}

bool HEAP_has_reserve(GlobalState* gsv, Heap* heap) {
  const ScopedLock lock(gsv, &heap->mutex);
  return heap->reserve.state == ReserveState::kHeld;
}

StatusCode HEAP_free_color(GlobalState* gsv, Heap* heap, HeapColor color) {
  // A colour that is not kept is not what the block headers hold, so a search for it would miss
  // its blocks. Without `Debug::kKeepAllColors` this refuses kTask, which is 18.
  if (KeptColor(gsv, color) != color) {
    return MSG_internal(gsv, kInternalError, "Can't free color %d in HEAP %s", ToNumber(color), heap->name.data());
  }
  const ScopedLock lock(gsv, &heap->mutex);
  if (gsv->debug.has(Debug::kCheckHeaps)) ZUM_TRY(HEAP_check(gsv, heap));
  // kNone frees nothing, and the call still succeeds.
  if (color != HeapColor::kNone) FreeColor(gsv, heap, color);
  if (gsv->trace_heaps) {
    IO_printf_stream(gsv, Display::kDebug, "*heap* %lx freed color %d\n", Shown(heap), ToNumber(color));
  }
  return kOk;
}

}  // namespace zum
