/*
 * Cuts the start of a message into headers, one for each step. Lines gather in `lines_` until the
 * character after a line break shows whether the header goes on; `queue_header` then queues it as
 * a plain block or as a zone, perhaps with a field. `active_` turns false when the headers are
 * over.
 */
#include "text/zones/header_reader.h"

namespace zum {

void HeaderReader::reset() {
  for (ZoneBuffer* buffer : {&lines_, &name_, &value_})
    buffer->recycle();
  last_line_ = 0;
  queued_ = false;
  active_ = rules_.has_headers;
}

void HeaderReader::step() {
  // The queued items point into `lines_`, so it is emptied only now that they are handed out. A
  // header that a foreign item interrupted was not queued and is kept.
  if (std::exchange(queued_, false)) {
    lines_.truncate(0);
    last_line_ = 0;
  }
  while (finish_line()) {
    const std::string_view line = lines_.view().substr(last_line_);
    // The line is tested only when a header precedes it in `lines_`; a blank line at the very
    // start is queued like a header without a name.
    if (last_line_ > 0 && std::all_of(line.begin(), line.end(), [this](char c) { return is_white(c); })) {
      queue_header(lines_.view().substr(0, last_line_));
      queue_.add_block(line);
      active_ = false;
      return;
    }
    const int next = input_.peek();
    if (IsForeignItem(next)) return;
    // In "Subject: a\n b\nTo: c\n" the space continues the header, and the "T" ends it.
    if (next == kEnd || !is_white(next)) {
      if (lines_.size() > 0) queue_header(lines_.view());
      active_ = next != kEnd && next != '<';
      return;
    }
    last_line_ = lines_.size();
  }
}

/// Reads up to the end of the last line, unless that has been done. False when a foreign item comes first.
bool HeaderReader::finish_line() {
  if (lines_.view().substr(last_line_).ends_with('\n')) return true;
  const int next = input_.take_while(&lines_, [](char c) { return c != '\n'; });
  if (next == '\n') lines_.append(input_.take());
  return !IsForeignItem(next);
}

void HeaderReader::queue_header(std::string_view header) {
  queued_ = true;
  const std::string_view name(header.begin(), std::find_if_not(header.begin(), header.end(), [this](char c) {
                                return IsZoneNameCharacter(gsv_, c);
                              }));
  std::string_view value = header.substr(name.size());
  const ZoneHeader* rule = !name.empty() && value.starts_with(':')
                               ? FindZone(gsv_, rules_.headers, rules_.unknown_headers_are_zones, name)
                               : nullptr;
  if (rule == nullptr) return queue_.add_block(header);

  value.remove_prefix(1);
  // At most one white character goes, possibly the line break itself: "X:\n" has an empty value.
  if (!value.empty() && is_white(value.front())) value.remove_prefix(1);
  name_.assign(name);
  name_.map(gsv_->language.ToupperTable);

  // "Subject: Hello\n" gives the block "Subject: ", the zone SUBJECT around "Hello\n", and for a
  // field the value "Hello ", its line break now a space.
  queue_.add_block(header.substr(0, header.size() - value.size()));
  queue_.add_zone(name_.c_str(), DstrZoneMark::kBegin);
  queue_.add_block(value);
  queue_.add_zone(name_.c_str(), DstrZoneMark::kEnd);
  if (rule->field) {
    value_.assign_as_value(value);
    queue_.add_field(name_.c_str(), value_.c_str());
  }
}

}  // namespace zum
