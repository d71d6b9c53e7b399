/*
 * Supplies the readers with characters from a window on the upstream's text, refilled when it runs
 * empty, and halts at an item that is no text.
 */
#include "text/zones/zone_input.h"

namespace zum {

int ZoneInput::peek() {
  for (;;) {
    if (window_.empty()) {
      if (stopped_at_) return *stopped_at_;
      refill();
    } else if (std::exchange(after_return_, false) && window_.front() == '\n') {
      window_.remove_prefix(1);
    } else {
      return window_.front() == '\r' ? '\n' : ByteOf(window_.front());
    }
  }
}

void ZoneInput::refill() {
  Dstr* upstream = filter_->upstream;
  if (upstream == nullptr) {
    stopped_at_ = kEnd;
    return;
  }
  window_ = DstrNextSpan(gsv_, upstream);
  if (!window_.empty()) return;

  const int item = DstrNext(gsv_, upstream);
  if (IsCharacterItem(item)) {
    // A window is only a view, so a lone character needs a place to lie.
    single_ = static_cast<char>(item);
    window_ = {&single_, 1};
  } else if (item == kTokenBlock) {
    window_ = TextOf(upstream->value_as<DstrTextBlock>());
  } else if (item == kTokenLine || item == kTokenWord) {
    window_ = TextOf(upstream->text());
  } else if (item == kTokenWordRecord) {
    window_ = TextOf(upstream->value_as<DstrWordRecord>().text);
  } else {
    stopped_at_ = item;
  }
}

}  // namespace zum
