#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

#include "engine/postings/cursor.h"

namespace zum {

/// Puts a new list together from documents in ascending order. Given a size limit, it keeps the documents that fit
/// below it and refuses the first that does not, and every one after it.
class FwListWriter {
 public:
  /// Whether the codec may pad the list so that no document's number straddles a boundary of 64 KB.
  enum class Padding : bool { kNone, kAllowed };

  explicit FwListWriter(const FwCodec& codec, Padding padding = Padding::kAllowed,
                        std::size_t limit = std::numeric_limits<std::size_t>::max())
      : codec_(codec), padding_(padding), limit_(limit) {}

  /// False when the document does not fit, which leaves the list as it was.
  bool encode(FwDocument document, std::span<const FwOccurrence> ascending) {
    if (full_) return false;
    const Mark before = mark();
    begin(document);
    codec_.encode(&list_, ascending);
    end();
    return fits(before);
  }
  /// Takes a document's occurrences as another list of the same codec has them.
  bool copy(FwDocument document, std::span<const std::uint8_t> body) {
    // Refused before it is copied, a body does not make a list that has room for the limit grow beyond it.
    if (full_ || list_.size() + body.size() + end_room() >= limit_) return refuse();
    const Mark before = mark();
    begin(document);
    list_.insert(list_.end(), body.begin(), body.end());
    end();
    return fits(before);
  }

  bool accepts(std::uint32_t document) const {
    return document < kFwNoDocument && (documents_ == 0 || document > last_);
  }
  std::int32_t documents() const { return documents_; }
  /// Starts a new list with a new limit. The room that the last one took is kept.
  void restart(std::size_t limit) {
    limit_ = limit;
    list_.clear();
    last_ = 0;
    documents_ = 0;
    full_ = false;
  }
  /// Whether a document has been refused.
  bool is_full() const { return full_; }
  /// Room for a list of `bytes`, or for one that reaches the limit.
  void reserve(std::size_t bytes) {
    list_.reserve(
        std::min(bytes, std::min(limit_, std::numeric_limits<std::size_t>::max() - kFramingBytes) + kFramingBytes));
  }

  std::span<const std::uint8_t> finish() {
    codec_.end_list(&list_);
    return list_;
  }
  /// `finish` for a list that was cut short, here or in a list that it was made of.
  std::span<const std::uint8_t> finish_cut() {
    codec_.end_list(&list_);
    FwMarkCut(codec_, &list_);
    return list_;
  }

 private:
  struct Mark {
    std::size_t size;
    FwDocument last;
  };

  Mark mark() const { return {list_.size(), last_}; }
  /// The most that a document adds to a list besides its body.
  static constexpr std::size_t kFramingBytes = 8;

  bool refuse() {
    full_ = true;
    return false;
  }
  /// What a list may need behind its last document: its end, and the mark of a cut when it has a limit.
  std::size_t end_room() const {
    return codec_.end_size + (limit_ != std::numeric_limits<std::size_t>::max() ? kFwCutMarkBytes : 0);
  }
  bool fits(const Mark& before) {
    if (list_.size() + end_room() < limit_) return true;
    list_.resize(before.size);
    last_ = before.last;
    --documents_;
    return refuse();
  }

  void begin(FwDocument document) {
    codec_.begin_document(&list_, document, last_);
    last_ = document;
    ++documents_;
  }
  void end() { codec_.end_document(&list_, padding_ == Padding::kAllowed); }

  const FwCodec& codec_;
  Padding padding_;
  std::size_t limit_;
  FwBytes list_;
  FwDocument last_ = 0;
  std::int32_t documents_ = 0;
  bool full_ = false;
};

}  // namespace zum
