/*
 * Turns the characters of a document body into text blocks, markup tokens and zone marks. A call
 * of `step` does one piece of work, chosen by `state_`; an unfinished tag stays in `text_` and
 * `name_`, so a foreign item in its midst only delays it. Text goes through `read_text` or
 * `read_entity` to `queue_text`, while a tag passes `read_tag_start` and `read_tag` to reach
 * `end_tag`, which opens an element or begins to close some. Queued items point into `text_`, so
 * the queue has to be handed out before the next step.
 */
#include "text/zones/body_reader.h"

#include "core/strings/strings.h"

namespace zum {
namespace {

// A longer run is split: 5000 uninterrupted plain characters make a block of 4095 and one of 905.
constexpr std::size_t kMaxTextRun = 4095;

/// The character of an entity name such as "#233" or "233"; 0 for any other name.
char NumberedCharacter(std::string_view name) {
  // "#233" gives the byte 0xE9, still in the document's own code, since `queue_text` maps it
  // afterwards.
  if (name.starts_with('#')) name.remove_prefix(1);
  return std::all_of(name.begin(), name.end(), IsAsciiDigit) ? static_cast<char>(STR_atoi(name)) : '\0';
}

}  // namespace

void BodyReader::reset() {
  // `is_end_tag_` and `closing_depth_` need no reset, because a "<" and an end tag set them before
  // they are read.
  elements_.reset();
  text_.recycle();
  name_.recycle();
  state_ = State::kText;
  in_quote_ = false;
}

void BodyReader::step() {
  switch (state_) {
    case State::kText:
      return read_text();
    case State::kTagStart:
      return read_tag_start();
    case State::kNoTag:
      // At a foreign item neither holds, so the state stays and the string goes on in a later
      // step.
      if (finish_quote() || input_.peek() == kEnd) queue_text();
      return;
    case State::kInTag:
      return read_tag();
    case State::kClosing:
      return close_element();
  }
}

void BodyReader::read_text() {
  const int next = input_.peek();
  // At the end of the input each step closes one element, and `kEnd` follows once none is open.
  if (next == kEnd) return elements_.depth() > 0 ? elements_.close_innermost() : queue_.add(kEnd);

  text_.truncate(0);
  if (!rules_.has_markup) {
    input_.take_while(
        &text_, [](char) { return true; }, kMaxTextRun);
    queue_text();
  } else if (next == '<') {
    text_.append(input_.take());
    name_.truncate(0);
    is_end_tag_ = false;
    state_ = State::kTagStart;
  } else if (next == '&') {
    read_entity();
  } else {
    input_.take_while(
        &text_, [](char c) { return c != '<' && c != '&'; }, kMaxTextRun);
    queue_text();
  }
}

void BodyReader::read_entity() {
  text_.append(input_.take());
  name_.truncate(0);
  const int next = input_.take_while(&name_, [this](char c) { return IsZoneNameCharacter(gsv_, c) || c == '#'; });
  const std::string_view name = name_.view();
  text_.append(name);
  // An ignored entity is cut back to this size: "&foo;" goes on as "&foo".
  const std::size_t unterminated = text_.size();
  if (next == ';') text_.append(input_.take());

  const auto entity = std::find_if(rules_.entities.begin(), rules_.entities.end(),
                                   [&](const ZoneEntity& candidate) { return candidate.name == name; });
  // A name that is neither listed nor a number leaves the text as it was written.
  if (entity == rules_.entities.end()) {
    if (const char c = NumberedCharacter(name)) text_.assign({&c, 1});
  } else if (entity->punctuation) {
    return queue_text(kTokenPunctuation);
  } else if (entity->ignore) {
    text_.truncate(unterminated);
  } else {
    text_.assign(entity->text);
  }
  queue_text();
}

void BodyReader::read_tag_start() {
  const int next = input_.peek();
  if (next == kEnd) return queue_text();
  if (IsAlpha(gsv_, next)) {
    input_.take_while(&name_, [this](char c) { return IsZoneNameCharacter(gsv_, c); });
    text_.append(name_.view());
    state_ = State::kInTag;
    return;
  }

  text_.append(input_.take());
  if (next == '"') {
    in_quote_ = true;
    state_ = State::kNoTag;
  } else if (!is_end_tag_ && next == '/') {
    // The state stays `kTagStart`, so the next step reads the name; a second "/" makes it all
    // text.
    is_end_tag_ = true;
  } else if (!is_end_tag_ && (next == '!' || next == '?')) {
    state_ = State::kInTag;
  } else if (!is_end_tag_ && next == '>') {
    // "<>" yields no item: the next `read_text` empties `text_`.
    state_ = State::kText;
  } else {
    queue_text();
  }
}

void BodyReader::read_tag() {
  // A ">" within quotes does not end the tag, so `<a title="x>y">` is read as one.
  while (finish_quote()) {
    const int next = input_.take_while(&text_, [](char c) { return c != '>' && c != '"'; });
    if (!IsCharacterItem(next)) break;
    text_.append(input_.take());
    if (next == '>') return end_tag();
    in_quote_ = true;
  }
  if (input_.peek() == kEnd) queue_text();
}

/// Reads the rest of the quoted string, if one is open. False when the characters stop before its end.
bool BodyReader::finish_quote() {
  while (in_quote_) {
    const int next = input_.take_while(&text_, [](char c) { return c != '"' && c != '\\'; });
    if (!IsCharacterItem(next)) return false;
    text_.append(input_.take());
    if (next == '"') {
      in_quote_ = false;
    } else if (IsCharacterItem(input_.peek())) {
      // Whatever follows a backslash is taken unseen, so an escaped quote does not end the string.
      text_.append(input_.take());
    }
  }
  return true;
}

void BodyReader::end_tag() {
  state_ = State::kText;
  text_.map(rules_.output_map);
  name_.map(rules_.output_map);
  // `depth_of` compares names exactly, so upper case is what lets "</B>" close "<b>".
  name_.map(gsv_->language.ToupperTable);
  const std::string_view name = name_.view();
  // A declaration has no name and stays mere markup, even where unknown elements are zones.
  const ZoneElement* rule =
      !name.empty() ? FindZone(gsv_, rules_.elements, rules_.unknown_elements_are_zones, name) : nullptr;

  if (rule != nullptr && !is_end_tag_) {
    elements_.open(name, rule->field);
  } else if (const auto depth = rule != nullptr ? elements_.depth_of(name) : std::nullopt) {
    // With HTML, BODY and H1 open, "</body>" gives 1, so H1 and BODY are closed and HTML stays.
    closing_depth_ = *depth;
    state_ = State::kClosing;
    return;
  }
  queue_.add(kTokenMarkup, text_.c_str());
}

void BodyReader::close_element() {
  elements_.close_innermost();
  // One element is closed per step, because its items point to buffers that the next closing
  // overwrites. The end tag, kept in `text_` meanwhile, follows the last zone end.
  if (elements_.depth() > closing_depth_) return;
  queue_.add(kTokenMarkup, text_.c_str());
  state_ = State::kText;
}

void BodyReader::queue_text(DstrToken token) {
  state_ = State::kText;
  text_.map(rules_.output_map);
  // Collecting comes after the mapping, so that field values hold the same bytes as the queued
  // text.
  elements_.collect(text_.view());
  if (token == kTokenBlock) {
    queue_.add_block(text_.view());
  } else {
    queue_.add(token, text_.c_str());
  }
}

}  // namespace zum
