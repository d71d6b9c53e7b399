// The records that the library hands to the application.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "collection/handles/handle.h"

namespace zum {

/// A cleared `SizedRecord` with its size and version, for a callback or a gateway.
template <typename Record>
constexpr Record SizedRecord() {
  Record record{};
  record.size = sizeof(Record);
  record.version = ZUM_RECORD_VERSION;
  return record;
}

/// Tells results apart whose sizes agree, by its address.
template <typename Record>
inline constexpr char kResultKind = 0;

/// What lies before each result, out of the application's sight.
struct alignas(std::max_align_t) ResultHead {
  struct Part;

  const char* kind;
  Handle* owner;  ///< The handle that was asked, or its session.
  HandleType owner_type;
  Part* parts;
};

inline ResultHead* HeadOf(void* record) { return static_cast<ResultHead*>(record) - 1; }

// Out of memory, the routines below give null or `kFailed`, with `ZUM_ERROR_OUT_OF_MEMORY` pending.

[[nodiscard]] void* ObjRecordNew(Handle* owner, std::size_t size, const char* kind);
/// Frees a result with all its parts. A null one is ignored.
void ObjRecordFree(GlobalState* gsv, void* record);

/// A zeroed block of any size that is freed with the result `record`.
[[nodiscard]] void* ResultPartNew(void* record, std::size_t count, std::size_t item_size);
/// A copy of `text` that is freed with the result.
[[nodiscard]] char* ResultCopy(void* record, std::string_view text);
/// The same in the character set of the owner's session. A null text stays null.
[[nodiscard]] StatusCode ResultExport(void* record, const char* text, const char** out);

template <typename Item>
[[nodiscard]] Item* ResultArray(void* record, std::size_t count) {
  static_assert(std::is_trivially_copyable_v<Item>);
  return static_cast<Item*>(ResultPartNew(record, count, sizeof(Item)));
}

/// A result while it is being built, which is freed unless it is released. It is empty when memory has run out.
template <typename Record>
class [[nodiscard]] NewResult {
 public:
  NewResult(GlobalState* gsv, Handle* owner)
      : gsv_(gsv), record_(static_cast<Record*>(ObjRecordNew(owner, sizeof(Record), &kResultKind<Record>))) {
    if (record_ != nullptr) *record_ = SizedRecord<Record>();
  }
  ~NewResult() { ObjRecordFree(gsv_, record_); }
  NewResult(const NewResult&) = delete;
  NewResult& operator=(const NewResult&) = delete;

  explicit operator bool() const { return record_ != nullptr; }
  Record* get() const { return record_; }
  Record* operator->() const { return record_; }
  Record* release() { return std::exchange(record_, nullptr); }

 private:
  GlobalState* gsv_;
  Record* record_;
};

}  // namespace zum
