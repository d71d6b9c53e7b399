/*
 * Keeps the open elements and queues their begin marks, end marks and field values. Names and
 * collected text lie end to end in two shared buffers, into which the elements hold offsets.
 * Closing copies the name and the value to buffers of their own, which the next closing
 * overwrites, so the queue must be handed out in between.
 */
#include "text/zones/open_elements.h"

namespace zum {
namespace {

constexpr std::size_t kMaxFieldValue = 32000;

}  // namespace

void OpenElements::reset() {
  stack_.clear();
  open_names_.clear();
  for (ZoneBuffer* buffer : {&names_, &collected_, &name_, &value_})
    buffer->recycle();
}

std::optional<std::size_t> OpenElements::depth_of(std::string_view name) const {
  // When the name is open, the walk stops at the innermost one, and every element that it passed is then closed.
  if (open_names_.find(std::string(name)) == open_names_.end()) return std::nullopt;
  std::string_view names = names_.view();
  // With the names "HTMLBODY" and starts 0 and 4, "BODY" is compared first, then cut off to leave
  // "HTML".
  for (std::size_t i = stack_.size(); i-- > 0;) {
    if (names.substr(stack_[i].name_start) == name) return i;
    names = names.substr(0, stack_[i].name_start);
  }
  return std::nullopt;
}

void OpenElements::open(std::string_view name, bool is_field) {
  // No open field collects here, so the earlier text is of no more use.
  if (text_limit() == 0) collected_.truncate(0);
  // A field opened at size 100 collects up to 32100, and a plain element in it inherits that
  // limit. A field opened inside at 500 raises it to 32500; the outer value is cut to 32000 on
  // closing.
  const Element element = {.name_start = names_.size(),
                           .text_start = collected_.size(),
                           .text_limit = is_field ? collected_.size() + kMaxFieldValue : text_limit(),
                           .is_field = is_field};
  if (stack_.push_back(element) != kOk) return queue_.fail();
  names_.append(name);
  ++open_names_[std::string(name)];
  queue_.add_zone(names_.c_str() + element.name_start, DstrZoneMark::kBegin);
}

void OpenElements::close_innermost() {
  // The stack must not be empty; callers check `depth` first.
  const Element element = stack_.back();
  stack_.pop_back();
  const std::string_view name = names_.view().substr(element.name_start);
  if (const auto open = open_names_.find(std::string(name)); open != open_names_.end() && --open->second == 0)
    open_names_.erase(open);
  name_.assign(name);
  names_.truncate(element.name_start);
  queue_.add_zone(name_.c_str(), DstrZoneMark::kEnd);
  if (element.is_field) {
    value_.assign_as_value(collected_.view().substr(element.text_start, kMaxFieldValue));
    queue_.add_field(name_.c_str(), value_.c_str());
  }
}

void OpenElements::collect(std::string_view text) {
  if (text_limit() > collected_.size()) collected_.append(text.substr(0, text_limit() - collected_.size()));
}

}  // namespace zum
