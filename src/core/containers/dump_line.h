#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/runtime/builtin_messages.h"
#include "core/runtime/message.h"

namespace zum {

/// Gathers the items of a container's dump into debug messages that each begin with `head` and end with the item that
/// takes them past `width`.
class DumpLine {
 public:
  static constexpr std::size_t kItemSize = 128;

  DumpLine(GlobalState* gsv, std::string_view head, std::size_t width) : gsv_(gsv), head_(head), width_(width) {}

  void add(std::string_view item) {
    items_ += item;
    if (head_.size() + items_.size() > width_) flush();
  }

  void flush() {
    if (!items_.empty()) MSG_report(gsv_, MessageLevel::kDebug, msg::kPlainText, (head_ + items_).c_str());
    items_.clear();
  }

 private:
  GlobalState* gsv_;
  std::string head_;
  std::size_t width_;
  std::string items_;
};

}  // namespace zum
