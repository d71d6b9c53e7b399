#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "storage/lexer/lexer.h"

namespace zum {

/// The longest token of a compiled lexer.
inline constexpr std::size_t kMaxLexToken = 1023;

/// The input of a lexer, seen through a window of characters that can be scanned in place. The window is a block of the
/// source, a single character, or characters that were put back.
class LexInput {
 public:
  LexInput() = default;
  LexInput(const LexInput&) = delete;
  LexInput& operator=(const LexInput&) = delete;

  void reset(std::string_view text) {
    show(text);
    parked_ = {};
    pending_.reset();
  }

  /// The next item, which stays unread. If it is a character, the window begins with it.
  int peek(LEX_getc source) { return next_ != end_ ? static_cast<unsigned char>(*next_) : refill(source); }

  std::string_view window() const { return {next_, static_cast<std::size_t>(end_ - next_)}; }
  /// Reads characters of the window.
  void skip(std::size_t count) { next_ += count; }
  /// Reads the item, no character, that `peek` has found.
  int take_item() { return *std::exchange(pending_, std::nullopt); }

  /// Puts back the characters that were read last, at most `kMaxLexToken` of them and all for one token.
  void unread(std::string_view text) {
    const auto in_window = std::min(text.size(), static_cast<std::size_t>(next_ - begin_));
    next_ -= in_window;
    text.remove_suffix(in_window);
    if (text.empty()) return;
    // The token began before this window, so the window is not `pushback_` and nothing is parked.
    parked_ = window();
    std::copy(text.begin(), text.end(), pushback_.begin());
    show({pushback_.data(), text.size()});
  }

 private:
  void show(std::string_view text) {
    begin_ = next_ = text.data();
    end_ = begin_ + text.size();
  }

  int refill(LEX_getc source);

  const char* begin_ = nullptr;
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  std::string_view parked_;     ///< Follows the window.
  std::optional<int> pending_;  ///< An item that follows all the characters.
  char single_ = 0;
  std::array<char, kMaxLexToken> pushback_{};
};

}  // namespace zum
