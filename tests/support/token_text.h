// Scripted streams of tokens, and tokens as text.
#pragma once

#include <string>
#include <vector>

#include "core/streams/stream.h"

namespace zum::test {

/// All that a stream gives, as one text. Characters, blocks and words stand as they are, a word with '|' after it; a
/// zone is "[NAME:" and ":NAME]", a field value "{NAME=text}", markup and punctuation are "(309 text)" and
/// "(304 text)", white space and line ends are left out, any other token is "(code)", and a failure is "!".
std::string TokenText(GlobalState* gsv, Dstr* stream);

/// A stream of given items, which the test owns: freeing it does nothing.
class ScriptedStream : public Dstr {
 public:
  struct Item {
    int token;
    DstrTokenValue words{};
  };
  explicit ScriptedStream(std::vector<Item> items);
  /// `text`, which must outlive the stream, in blocks of `size` bytes.
  ScriptedStream(std::string_view text, std::size_t size);

  static Item Block(std::string_view text) { return {kTokenBlock, {.block = {text.size(), text.data()}}}; }
  static Item Text(int token, const char* text) { return {token, {.text = text}}; }

 private:
  std::vector<Item> items_;
  std::size_t position_ = 0;
  DstrTokenValue current_{};  ///< Overwritten by each item, as a real stream's value is.
};

}  // namespace zum::test
