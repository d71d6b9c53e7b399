#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// The longest path that the library handles.
inline constexpr std::size_t kMaxPath = 256;

/// A NUL-terminated path that is never cut: a change that does not fit fails and leaves the path as it was. It needs no
/// destructor, and zeroed memory is an empty path, so it may lie in a heap record.
class PathBuffer {
 public:
  const char* c_str() const { return text_.data(); }
  std::string_view view() const { return {text_.data(), size_}; }
  operator std::string_view() const { return view(); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The texts may be parts of this path. None of these reports anything; `PathConcat` does.
  [[nodiscard]] bool assign(std::initializer_list<std::string_view> pieces);
  [[nodiscard]] bool assign(std::string_view text) { return replace_from(0, text); }
  [[nodiscard]] bool append(std::string_view text) { return replace_from(size_, text); }

  /// Keeps at most the first `size` characters.
  void truncate(std::size_t size);
  void clear() { truncate(0); }

 private:
  bool replace_from(std::size_t position, std::string_view text);

  std::array<char, kMaxPath + 1> text_{};
  std::size_t size_ = 0;
};

/// Sets `out` to the pieces one after the other; they may be parts of `out`. A result that is too long is reported as
/// `msg::kPathTooLong` and leaves `out` empty.
[[nodiscard]] StatusCode PathConcat(GlobalState* gsv, std::initializer_list<std::string_view> pieces, PathBuffer* out);

/// The same for a single text.
[[nodiscard]] inline StatusCode PathAssign(GlobalState* gsv, std::string_view text, PathBuffer* out) {
  return PathConcat(gsv, {text}, out);
}

}  // namespace zum
