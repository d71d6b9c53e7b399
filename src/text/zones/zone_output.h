// Where the zone filter's readers put what they find.
#pragma once

#include <algorithm>
#include <array>
#include <string_view>

#include "core/base/characters.h"
#include "core/runtime/heap_vector.h"
#include "core/streams/token.h"

namespace zum {

/// The items of one step of a reader. Their texts lie in the reader's buffers, so it takes its next step only when
/// they have all been handed out.
class ZoneQueue {
 public:
  struct Item {
    int token;
    DstrTokenValue words;
  };

  void add(int token, const char* text = nullptr) { add_item({token, {.text = text}}); }
  void add_block(std::string_view text) { add_item({kTokenBlock, {.block = {text.size(), text.data()}}}); }
  void add_zone(const char* name, std::int16_t flags) { add_item({kTokenZone, {.zone = {name, flags}}}); }
  void add_field(const char* name, const char* text) { add_item({kTokenField, {.field = {name, 0, 0, text}}}); }

  bool empty() const { return taken_ == count_; }
  const Item& take() { return items_[taken_++]; }

  /// Memory has run out: what was queued is incomplete, and the rest of the document is not to be read.
  void fail() { failed_ = true; }
  bool failed() const { return failed_; }

 private:
  /// A header that is a field, and the blank line after it.
  static constexpr std::size_t kMostItemsOfStep = 6;

  void add_item(const Item& item) {
    if (empty()) taken_ = count_ = 0;
    items_[count_++] = item;
  }

  std::array<Item, kMostItemsOfStep> items_{};
  std::size_t count_ = 0;
  std::size_t taken_ = 0;
  bool failed_ = false;
};

/// A growing, NUL-terminated text. When it cannot grow it stays as it was and fails the queue.
class ZoneBuffer {
 public:
  ZoneBuffer(GlobalState* gsv, ZoneQueue* queue) : bytes_(gsv, gsv->root_heap), queue_(queue) {}

  std::size_t size() const { return bytes_.size(); }
  std::string_view view() const { return {c_str(), size()}; }
  const char* c_str() const { return bytes_.data() != nullptr ? bytes_.data() : ""; }

  void append(std::string_view text) {
    const std::size_t room = size() + text.size() + 1;
    if (room > bytes_.capacity() && bytes_.reserve(2 * room) != kOk) return queue_->fail();
    static_cast<void>(bytes_.append({text.data(), text.size()}));
    *bytes_.end() = '\0';
  }
  void append(char c) { append({&c, 1}); }

  void assign(std::string_view text) {
    truncate(0);
    append(text);
  }

  void truncate(std::size_t count) {
    bytes_.truncate(count);
    if (bytes_.data() != nullptr) *bytes_.end() = '\0';
  }

  /// Empties it for the next document, which is not to pay for one that was unusually large.
  void recycle() {
    constexpr std::size_t kMostKeptBytes = 16384;
    if (bytes_.capacity() > kMostKeptBytes) bytes_.reset();
    truncate(0);
  }

  /// Replaces each byte by its entry in `table`, if there is one.
  void map(const std::uint8_t* table) {
    if (table == nullptr) return;
    for (char& c : bytes_)
      c = static_cast<char>(table[ByteOf(c)]);
  }

  /// The value of a field is one line.
  void assign_as_value(std::string_view text) {
    assign(text);
    std::replace_if(
        bytes_.begin(), bytes_.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  }

 private:
  HeapVector<char> bytes_;
  ZoneQueue* queue_;
};

}  // namespace zum
