// The objects that the application holds by a handle: their common head, their making and their end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

#include "core/base/global_state.h"
#include "zum/basics.h"

namespace zum {

struct AssistHandle;
struct DocStreamHandle;
struct KBHandle;
struct QParserHandle;
struct SessionHandle;

enum class HandleType : std::uint32_t {
  kFreed = 0,
  kRoot = 1,
  kSession = 2,
  kCollection = 3,
  kSearch = 4,
  kQueryParser = 5,
  kAssist = 7,
  kTopicSet = 8,
  kDocStream = 9,
  kKnowledgeBase = 10,
};

struct Handle {
  HandleType type = HandleType::kFreed;
  bool going = false;  ///< Its release has been asked for, so the application may use it no more.
  RootObject* root = nullptr;
  SessionHandle* session = nullptr;  ///< Its owner, if any. A session owns itself.
  Handle* next = nullptr;            ///< In its owner's `HandleList`.
  Handle* next_queued = nullptr;     ///< In a `HandleQueue` of the root.
  /// What the application's Free or Close call does; run for a deferred free, and when its session is freed.
  StatusCode (*release)(GlobalState* gsv, Handle* handle) = nullptr;
};

template <typename Object, HandleType Type>
struct HandleOf : Handle {
  using Record = Object;
  static constexpr HandleType kType = Type;
};

}  // namespace zum

// What the application's handles point at. Each record derives from its own, so it converts to a handle by itself.
struct ZumSessionObject : zum::HandleOf<zum::SessionHandle, zum::HandleType::kSession> {};
struct ZumCollectionObject : zum::HandleOf<zum::CollectionHandle, zum::HandleType::kCollection> {};
struct ZumSearchObject : zum::HandleOf<zum::SearchHandle, zum::HandleType::kSearch> {};
struct ZumQParserObject : zum::HandleOf<zum::QParserHandle, zum::HandleType::kQueryParser> {};
struct ZumAssistObject : zum::HandleOf<zum::AssistHandle, zum::HandleType::kAssist> {};
struct ZumDocStreamObject : zum::HandleOf<zum::DocStreamHandle, zum::HandleType::kDocStream> {};
struct ZumKBObject : zum::HandleOf<zum::KBHandle, zum::HandleType::kKnowledgeBase> {};

namespace zum {

/// Makes `status` the outcome of the exported call in progress, without a message, and returns `kFailed`.
inline StatusCode FailWith(GlobalState* gsv, ZumStatus status) {
  gsv->locals->pending_status = status;
  return kFailed;
}

/// Whether the application may use `handle`. Null and the small negative numbers that stand for built-in objects are
/// no handles.
bool IsUsable(const Handle* handle, HandleType type);

/// The record behind a handle from the application; null unless it is usable and belongs to this instance.
template <typename Object>
typename Object::Record* FromApp(const GlobalState* gsv, Object* handle) {
  const bool usable = IsUsable(reinterpret_cast<const Handle*>(handle), Object::kType) && handle->root == gsv->root;
  return usable ? reinterpret_cast<typename Object::Record*>(handle) : nullptr;
}

// For code that knows a record only by its name.
inline ZumSession ToApp(SessionHandle* record) { return reinterpret_cast<ZumSession>(record); }
inline ZumCollection ToApp(CollectionHandle* record) { return reinterpret_cast<ZumCollection>(record); }
inline ZumSearch ToApp(SearchHandle* record) { return reinterpret_cast<ZumSearch>(record); }
inline ZumQParser ToApp(QParserHandle* record) { return reinterpret_cast<ZumQParser>(record); }
inline ZumAssist ToApp(AssistHandle* record) { return reinterpret_cast<ZumAssist>(record); }
inline ZumDocStream ToApp(DocStreamHandle* record) { return reinterpret_cast<ZumDocStream>(record); }
inline ZumKB ToApp(KBHandle* record) { return reinterpret_cast<ZumKB>(record); }

/// The memory for a handle of `type`, all of which have one size.
[[nodiscard]] void* HandleBlockTake(GlobalState* gsv, HandleType type, std::size_t size);
/// Keeps the block of a handle that has ended, marked as freed, for a handle of the same type to use much later. The
/// check of a stale handle thus reads memory that is still the library's.
void HandleBlockRetire(GlobalState* gsv, void* block, HandleType type);

/// A new `Record` that belongs to `session`, which may be null, and is in no list yet. `Release` takes the record, with
/// or without the state before it. Null, with `ZUM_ERROR_OUT_OF_MEMORY` pending, when memory has run out.
template <typename Record, auto Release>
[[nodiscard]] Record* ObjNew(GlobalState* gsv, SessionHandle* session) {
  void* block = HandleBlockTake(gsv, Record::kType, sizeof(Record));
  if (block == nullptr) return nullptr;
  auto* record = new (block) Record();
  Handle* head = record;
  *head = {.type = Record::kType, .root = gsv->root, .session = session};
  head->release = []([[maybe_unused]] GlobalState* state, Handle* handle) -> StatusCode {
    if constexpr (std::is_invocable_v<decltype(Release), Record*>) {
      return Release(static_cast<Record*>(handle));
    } else {
      return Release(state, static_cast<Record*>(handle));
    }
  };
  return record;
}

/// Takes a handle off the queue of deferred frees, if it is there.
void CancelDeferredFree(Handle* handle);

/// Ends a record that is in no list any more.
template <typename Record>
void ObjFree(GlobalState* gsv, Record* record) {
  CancelDeferredFree(record);
  record->~Record();
  HandleBlockRetire(gsv, record, Record::kType);
}

/// Whether library code is waiting for a callback to return, and so may still need any handle.
inline bool InCallback(const GlobalState* gsv) { return gsv->callback_depth > 0; }

/// Queues the handle's release, and returns `kOk`: `if (InCallback(gsv)) return SysDeferFree(handle);`.
StatusCode SysDeferFree(Handle* handle);
/// Releases the queued handles, oldest first, unless a callback runs. Returns the last failure. The call frame does
/// this; other callers must expect any handle that they hold to be gone afterwards.
StatusCode SysDeferredFreeAll(RootObject* root);

/// Handles in the order of their arrival, linked by `next_queued`.
class HandleQueue {
 public:
  std::size_t size() const { return size_; }
  void push(Handle* handle);
  /// Null when there is none.
  Handle* pop();
  void remove(Handle* handle);

 private:
  Handle* first_ = nullptr;
  Handle* last_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace zum
