// The zones of a marked-up document that have begun and not ended.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "text/zones/zone_output.h"

namespace zum {

/// A stack of elements, some of which collect their text as the value of a field. Nested elements share one copy of
/// that text, so the stack never takes much more memory than the document has bytes.
class OpenElements {
 public:
  OpenElements(GlobalState* gsv, ZoneQueue* queue)
      : queue_(*queue),
        stack_(gsv, gsv->root_heap),
        names_(gsv, queue),
        collected_(gsv, queue),
        name_(gsv, queue),
        value_(gsv, queue) {}

  void reset();
  std::size_t depth() const { return stack_.size(); }
  /// The number of elements around the innermost one of exactly that name.
  std::optional<std::size_t> depth_of(std::string_view name) const;

  /// Queues the begin of a zone.
  void open(std::string_view name, bool is_field);
  /// Queues the end of the innermost zone, and its field value if it has one.
  void close_innermost();
  /// Adds text of the document to the values of the open fields.
  void collect(std::string_view text);

 private:
  struct Element {
    std::size_t name_start;  ///< In `names_`, up to the next element's.
    std::size_t text_start;  ///< In `collected_`.
    std::size_t text_limit;  ///< The size of `collected_` at which no field from here outwards takes more.
    bool is_field;
  };

  std::size_t text_limit() const { return stack_.empty() ? 0 : stack_.back().text_limit; }

  ZoneQueue& queue_;
  HeapVector<Element> stack_;
  /// How many elements of each name are open, so that an end tag of none of them costs no walk down the stack.
  std::unordered_map<std::string, std::size_t> open_names_;
  ZoneBuffer names_;
  ZoneBuffer collected_;
  ZoneBuffer name_;  ///< With `value_`, what the queued items point to.
  ZoneBuffer value_;
};

}  // namespace zum
