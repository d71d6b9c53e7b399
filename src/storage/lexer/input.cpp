/*
 * Refills an empty window, first with characters parked by `unread`, then from the source, which
 * is not called again while a non-character item is pending.
 */
#include "storage/lexer/input.h"

namespace zum {

int LexInput::refill(LEX_getc source) {
  show(std::exchange(parked_, {}));
  while (next_ == end_) {
    if (pending_) return *pending_;
    std::string_view block;
    const int item = source(&block);
    if (item == kTokenBlock) {
      show(block);
    } else if (IsCharacterItem(item)) {
      single_ = static_cast<char>(item);
      show({&single_, 1});
    } else {
      pending_ = item;
    }
  }
  return static_cast<unsigned char>(*next_);
}

}  // namespace zum
