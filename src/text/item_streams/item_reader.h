// Reading the public item records that gateways and applications hand out as the items of a stream.
#pragma once

#include "core/base/function_ref.h"
#include "core/streams/stream.h"
#include "zum/streams.h"

namespace zum {

class ItemReader {
 public:
  /// Asks the source for its next record.
  using Refill = FunctionRef<StatusCode(PtlStreamItems** out)>;

  /// The next item, with its value in the slot of `stream`. After the end or a failure the source is left alone.
  int next(GlobalState* gsv, Dstr* stream, Refill refill);
  /// The same item as a record of full size; `kEnd` for an empty record.
  [[nodiscard]] StatusCode take(GlobalState* gsv, Refill refill, PtlStreamItem* out);

 private:
  StatusCode take_record(GlobalState* gsv, Refill refill);

  const char* next_item_ = nullptr;
  std::size_t item_size_ = 0;
  std::int32_t items_left_ = 0;
  StatusCode ended_ = kOk;
  DstrTokenValue words_{};
};

}  // namespace zum
