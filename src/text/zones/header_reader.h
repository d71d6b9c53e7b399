// The header lines at the start of a mail or news message.
#pragma once

#include "text/zones/zone_input.h"
#include "text/zones/zone_rules.h"

namespace zum {

/// A header is "Name:" and its value, which goes on over the lines that start with white space. A blank line, or one
/// that starts with '<', ends the headers.
class HeaderReader {
 public:
  HeaderReader(GlobalState* gsv, const ZoneRules& rules, ZoneInput* input, ZoneQueue* queue)
      : gsv_(gsv),
        rules_(rules),
        input_(*input),
        queue_(*queue),
        lines_(gsv, queue),
        name_(gsv, queue),
        value_(gsv, queue) {}

  void reset();
  bool active() const { return active_; }
  /// Queues one header, or nothing when a foreign item interrupts it.
  void step();

 private:
  bool finish_line();
  bool is_white(int c) const { return c == '\n' || IsSpace(gsv_, c); }
  void queue_header(std::string_view header);

  GlobalState* gsv_;
  const ZoneRules& rules_;
  ZoneInput& input_;
  ZoneQueue& queue_;
  ZoneBuffer lines_;  ///< The header so far.
  ZoneBuffer name_;
  ZoneBuffer value_;
  std::size_t last_line_ = 0;  ///< Where the line being read starts in `lines_`.
  bool queued_ = false;        ///< `lines_` holds the header of the step before.
  bool active_ = false;
};

}  // namespace zum
