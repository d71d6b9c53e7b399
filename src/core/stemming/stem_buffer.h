// The word that a stemmer is working on. Only this folder includes it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace zum {

/// A text that is edited in the caller's buffer. It always ends with a NUL there, and is cut where it outgrows it.
class StemBuffer {
 public:
  /// Takes over the `length` characters that `buffer` holds. `size` is at least 1.
  StemBuffer(char* buffer, std::size_t size, std::size_t length) : buffer_(buffer), size_(size), length_(length) {}

  /// Fills `buffer` with as much of `word` as fits, each character put through `map`.
  template <typename Map>
  static StemBuffer mapped(char* buffer, std::size_t size, std::string_view word, Map map) {
    word = word.substr(0, size - 1);
    *std::transform(word.begin(), word.end(), buffer, map) = '\0';
    return {buffer, size, word.size()};
  }

  std::string_view text() const { return {buffer_, length_}; }
  std::span<char> characters() { return {buffer_, length_}; }
  std::size_t length() const { return length_; }
  char last() const { return length_ > 0 ? buffer_[length_ - 1] : '\0'; }

  bool ends_with(std::string_view suffix) const { return last() == suffix.back() && text().ends_with(suffix); }

  /// Puts `replacement` in place of the `count` characters at `position`.
  void replace(std::size_t position, std::size_t count, std::string_view replacement) {
    const std::size_t room = size_ - 1 - position;
    const std::size_t inserted = std::min(replacement.size(), room);
    const std::size_t tail = std::min(length_ - position - count, room - inserted);
    std::memmove(buffer_ + position + inserted, buffer_ + position + count, tail);
    replacement.copy(buffer_ + position, inserted);
    length_ = position + inserted + tail;
    buffer_[length_] = '\0';
  }
  void replace_end(std::size_t count, std::string_view replacement) { replace(length_ - count, count, replacement); }
  void remove_end(std::size_t count) { replace_end(count, ""); }

 private:
  char* buffer_;
  std::size_t size_;
  std::size_t length_;
};

struct GlobalState;

/// Copies `word` in upper case into `out`, lets `stem` edit it there, and returns the length of what is left.
int StemUpperCased(GlobalState* gsv, char* out, const char* word, std::size_t size, void (*stem)(StemBuffer&));

}  // namespace zum
