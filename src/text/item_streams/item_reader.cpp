#include "text/item_streams/item_reader.h"

#include <algorithm>
#include <cstring>

#include "core/runtime/message.h"
#include "messages/streams.h"

namespace zum {
namespace {

// The value of a public item is copied over a token's as it is.
static_assert(sizeof(PtlStreamItem::value) == sizeof(DstrTokenValue));
static_assert(offsetof(PtlStreamItem, value.word.has_values) ==
              offsetof(PtlStreamItem, value) + offsetof(DstrWordRecord, has_values));

/// A type and one word.
constexpr std::size_t kSmallestItem = offsetof(PtlStreamItem, value) + sizeof(void*);

}  // namespace

StatusCode ItemReader::take(GlobalState* gsv, Refill refill, PtlStreamItem* out) {
  if (ended_ == kOk && items_left_ == 0) ended_ = take_record(gsv, refill);
  ZUM_TRY(ended_);
  *out = {};
  std::memcpy(out, next_item_, std::min(item_size_, sizeof *out));
  next_item_ += item_size_;
  --items_left_;
  return kOk;
}

int ItemReader::next(GlobalState* gsv, Dstr* stream, Refill refill) {
  PtlStreamItem item;
  ZUM_TRY(take(gsv, refill, &item));
  if (item.type < 0) return ended_ = item.type == ZUM_ITEM_END ? kEnd : kFailed;

  std::memcpy(&words_, &item.value, sizeof words_);
  stream->value = TokenValueOf(item.type, words_);
  return item.type;
}

StatusCode ItemReader::take_record(GlobalState* gsv, Refill refill) {
  PtlStreamItems* record = nullptr;
  if (refill(&record) != kOk) return kFailed;
  if (record == nullptr) return ReportFailure(gsv, msg::kStreamItemsMalformed);
  if (record->item_count == 0) return kEnd;

  item_size_ = record->item_size != 0 ? record->item_size : sizeof(PtlStreamItem);
  if (record->item_count < 0 || record->items == nullptr || item_size_ < kSmallestItem) {
    return ReportFailure(gsv, msg::kStreamItemsMalformed);
  }
  next_item_ = reinterpret_cast<const char*>(record->items);
  items_left_ = record->item_count;
  return kOk;
}

}  // namespace zum
