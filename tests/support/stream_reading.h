#pragma once

#include <string>

#include "core/streams/stream.h"

namespace zum::test {

enum class Spans { kIgnore, kUse };

/// All that a stream gives: characters as they are, lines as "<line>", blocks as "[block]", other tokens as "{code}",
/// and "!" for a failure.
inline std::string ReadAll(GlobalState* gsv, Dstr* stream, Spans spans = Spans::kIgnore) {
  std::string all;
  for (;;) {
    if (spans == Spans::kUse) all += DstrNextSpan(gsv, stream);
    const int item = DstrNext(gsv, stream);
    if (item < 0) return item == kEnd ? all : all + "!";
    if (IsCharacterItem(item)) {
      all += static_cast<char>(item);
    } else if (item == kTokenLine) {
      all.append("<").append(stream->text()).append(">");
    } else if (item == kTokenBlock) {
      const auto& block = stream->value_as<DstrTextBlock>();
      all.append("[").append(block.text, block.length).append("]");
    } else {
      all.append("{").append(std::to_string(item)).append("}");
    }
  }
}

}  // namespace zum::test
