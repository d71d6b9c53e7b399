// Bringing the text of a compound document's part into the internal character set.
#pragma once

#include <string_view>

#include "core/base/language_record.h"
#include "core/runtime/heap_vector.h"
#include "core/streams/token.h"
#include "text/compound/description.h"

namespace zum {

/// Maps each byte through the element's character map and, unless the element has a filter, blanks the control
/// characters other than newline and tab. It works on copies, since a source's text may be constant or used again.
class TextConverter {
 public:
  void start(GlobalState* gsv, const CompElement& element);

  int character(int c) const { return table_[c]; }
  /// Replaces the value of a token that carries text by a converted one, which lasts until the next call.
  [[nodiscard]] StatusCode convert_value(int token, const void** value);

 private:
  StatusCode convert(std::string_view text, const char** out);

  ByteTable table_{};
  bool changes_text_ = false;
  HeapVector<char> text_;
  DstrTokenValue words_{};
};

}  // namespace zum
