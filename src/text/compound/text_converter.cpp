#include "text/compound/text_converter.h"

#include <algorithm>

#include "core/base/characters.h"

namespace zum {

void TextConverter::start(GlobalState* gsv, const CompElement& element) {
  if (text_.capacity() == 0) text_ = {gsv, gsv->root_heap};
  const bool blanks_controls = element.filter == nullptr;
  changes_text_ = blanks_controls || element.charmap != nullptr;
  for (std::size_t byte = 0; byte < table_.size(); ++byte) {
    const std::uint8_t c = element.charmap != nullptr ? element.charmap[byte] : static_cast<std::uint8_t>(byte);
    table_[byte] = blanks_controls && c < ' ' && c != '\n' && c != '\t' ? ' ' : c;
  }
}

StatusCode TextConverter::convert_value(int token, const void** value) {
  if (!changes_text_ || *value == nullptr) return kOk;
  const auto* text = static_cast<DstrTokenText>(*value);
  switch (token) {
    case kTokenLine:
    case kTokenWord:
    case kTokenPunctuation:
      ZUM_TRY(convert(text, &text));
      *value = text;
      return kOk;
    case kTokenBlock:
      words_.block = *static_cast<const DstrTextBlock*>(*value);
      ZUM_TRY(convert(TextOf(words_.block), &words_.block.text));
      break;
    case kTokenWordRecord:
      words_.word = *static_cast<const DstrWordRecord*>(*value);
      ZUM_TRY(convert(TextOf(words_.word.text), &words_.word.text));
      break;
    case kTokenTextRecord:
      if (const DstrTokenText first_word = *static_cast<const DstrTokenText*>(*value)) {
        words_ = {};
        ZUM_TRY(convert(first_word, &words_.text));
        break;
      }
      [[fallthrough]];
    case kTokenField:
      words_.field = *static_cast<const DstrFieldValue*>(*value);
      if (words_.field.text != nullptr) ZUM_TRY(convert(TextOf(words_.field), &words_.field.text));
      break;
    default:
      return kOk;
  }
  *value = &words_;
  return kOk;
}

StatusCode TextConverter::convert(std::string_view text, const char** out) {
  if (text_.size() <= text.size()) ZUM_TRY(text_.resize(text.size() + 1));
  *std::transform(text.begin(), text.end(), text_.begin(), [this](char c) { return table_[ByteOf(c)]; }) = '\0';
  *out = text_.data();
  return kOk;
}

}  // namespace zum
