// The body of a document: plain text, or text with tags and entities.
#pragma once

#include "text/zones/open_elements.h"
#include "text/zones/zone_input.h"
#include "text/zones/zone_rules.h"

namespace zum {

class BodyReader {
 public:
  BodyReader(GlobalState* gsv, const ZoneRules& rules, ZoneInput* input, ZoneQueue* queue)
      : gsv_(gsv),
        rules_(rules),
        input_(*input),
        queue_(*queue),
        elements_(gsv, queue),
        text_(gsv, queue),
        name_(gsv, queue) {}

  void reset();
  /// Whether an end tag has items still to give, which come before anything else of the input.
  bool closing() const { return state_ == State::kClosing; }
  /// Reads on a little, and queues what that completes. Unless `closing`, the input may not be at a foreign item.
  void step();

 private:
  enum class State {
    kText,
    kTagStart,  ///< After "<" or "</".
    kNoTag,     ///< In a quoted string that follows them, and so is text.
    kInTag,     ///< After a tag's name, or after "<!" or "<?".
    kClosing,   ///< After an end tag, which closes the elements down to `closing_depth_`.
  };

  void read_text();
  void read_entity();
  void read_tag_start();
  void read_tag();
  bool finish_quote();
  void end_tag();
  void close_element();
  void queue_text(DstrToken token = kTokenBlock);

  GlobalState* gsv_;
  const ZoneRules& rules_;
  ZoneInput& input_;
  ZoneQueue& queue_;
  OpenElements elements_;
  ZoneBuffer text_;  ///< The run of text, the entity or the tag being read.
  ZoneBuffer name_;  ///< Of the entity or tag; empty for a declaration.
  State state_ = State::kText;
  bool is_end_tag_ = false;
  bool in_quote_ = false;
  std::size_t closing_depth_ = 0;
};

}  // namespace zum
