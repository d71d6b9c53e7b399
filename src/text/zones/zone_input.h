// The characters that the zone filter reads.
#pragma once

#include <optional>
#include <string_view>
#include <utility>

#include "core/streams/stream.h"
#include "text/zones/zone_output.h"

namespace zum {

/// The text of a filter's upstream stream, whether it comes in characters, lines, words or blocks, with CR and CR LF
/// read as LF. At any other item the input stops until that item is taken, so its value stays valid.
class ZoneInput {
 public:
  static constexpr std::size_t kNoLimit = std::string_view::npos;

  ZoneInput(GlobalState* gsv, const Dstr* filter) : gsv_(gsv), filter_(filter) {}

  void reset() {
    window_ = {};
    stopped_at_.reset();
    after_return_ = false;
  }

  /// The next item, which stays unread.
  int peek();

  /// Reads the character that `peek` has found.
  char take() {
    const char c = window_.front();
    window_.remove_prefix(1);
    after_return_ = c == '\r';
    return after_return_ ? '\n' : c;
  }

  /// Reads the item, no character, that `peek` has found.
  int take_item() { return *std::exchange(stopped_at_, std::nullopt); }

  /// Appends up to `most` characters to `out` while they belong. Returns the item after them, which stays unread.
  template <typename Predicate>
  int take_while(ZoneBuffer* out, Predicate belongs, std::size_t most = kNoLimit) {
    for (;;) {
      const int next = peek();
      if (!IsCharacterItem(next) || most == 0 || !belongs(static_cast<char>(next))) return next;
      const std::string_view reach = window_.substr(0, most);
      const auto stop = std::find_if(reach.begin(), reach.end(), [&](char c) { return c == '\r' || !belongs(c); });
      const std::string_view run(reach.begin(), stop);
      if (run.empty()) {
        out->append(take());
        --most;
      } else {
        out->append(run);
        window_.remove_prefix(run.size());
        most -= run.size();
      }
    }
  }

 private:
  void refill();

  GlobalState* gsv_;
  const Dstr* filter_;
  std::string_view window_;
  std::optional<int> stopped_at_;
  char single_ = 0;
  bool after_return_ = false;
};

/// Whether an item of the input is one that the filter passes on as it is: a token or a failure.
constexpr bool IsForeignItem(int item) { return !IsCharacterItem(item) && item != kEnd; }

/// What the names of elements, entities and headers are made of.
inline bool IsZoneNameCharacter(const GlobalState* gsv, char c) { return IsAlnum(gsv, c) || c == '-' || c == '_'; }

}  // namespace zum
