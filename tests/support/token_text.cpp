/*
 * Turns what a stream gives into text that a test can compare, and plays a list of items back as a
 * stream. TokenText pulls items until a negative one, and ItemText reads each item's payload from
 * the stream before the next pull replaces it. ScriptedStream sets the function pointers of its
 * base, so it can stand wherever a Dstr is read.
 */
#include "support/token_text.h"

namespace zum::test {
namespace {

std::string ItemText(int item, const Dstr& stream) {
  if (IsCharacterItem(item)) return std::string(1, static_cast<char>(item));
  switch (item) {
    case kTokenBlock:
      return std::string(TextOf(stream.value_as<DstrTextBlock>()));
    case kTokenLine:
      return std::string(stream.text()) + "\n";
    case kTokenWord:
      return std::string(stream.text()) + "|";
    case kTokenWhite:
    case kTokenNewline:
      return "";
    case kTokenMarkup:
    case kTokenPunctuation:
      return "(" + std::to_string(item) + " " + stream.text() + ")";
    case kTokenZone: {
      const auto& mark = stream.value_as<DstrZoneMark>();
      return mark.flags == DstrZoneMark::kBegin ? std::string("[") + mark.name + ":"
                                                : std::string(":") + mark.name + "]";
    }
    case kTokenField: {
      const auto& field = stream.value_as<DstrFieldValue>();
      return std::string("{").append(field.name).append("=").append(TextOf(field)).append("}");
    }
    default:
      return "(" + std::to_string(item) + ")";
  }
}

}  // namespace

std::string TokenText(GlobalState* gsv, Dstr* stream) {
  std::string all;
  for (;;) {
    const int item = DstrNext(gsv, stream);
    if (item < 0) return item == kEnd ? all : all + "!";
    all += ItemText(item, *stream);
  }
}

ScriptedStream::ScriptedStream(std::vector<Item> items) : items_(std::move(items)) {
  free = [](GlobalState*, Dstr*) { return kOk; };
  next = [](GlobalState*, Dstr* stream) -> int {
    auto* self = static_cast<ScriptedStream*>(stream);
    // Past the last item each call gives kEnd again and the position stays put.
    const Item item = self->position_ < self->items_.size() ? self->items_[self->position_++] : Item{kEnd};
    self->current_ = item.words;
    // The value is made from the member, as the local item is gone by the time the caller reads
    // it.
    self->value = TokenValueOf(item.token, self->current_);
    return item.token;
  };
}

ScriptedStream::ScriptedStream(std::string_view text, std::size_t size) : ScriptedStream(std::vector<Item>()) {
  // Ten bytes with size 4 become blocks of 4, 4 and 2, and an empty text gives none. The size must
  // be above 0, or the loop would not advance.
  for (std::size_t at = 0; at < text.size(); at += size)
    items_.push_back(Block(text.substr(at, size)));
}

}  // namespace zum::test
