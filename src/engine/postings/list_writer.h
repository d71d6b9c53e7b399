#pragma once

#include <cstdint>
#include <span>

#include "engine/postings/cursor.h"

namespace zum {

/// Puts a new list together from documents in ascending order.
class FwListWriter {
 public:
  /// Whether the codec may pad the list so that no document's number straddles a boundary of 64 KB.
  enum class Padding : bool { kNone, kAllowed };

  explicit FwListWriter(const FwCodec& codec, Padding padding = Padding::kAllowed) : codec_(codec), padding_(padding) {}

  void encode(FwDocument document, std::span<const FwOccurrence> ascending) {
    begin(document);
    codec_.encode(&list_, ascending);
    end();
  }
  /// Takes a document's occurrences as another list of the same codec has them.
  void copy(FwDocument document, std::span<const std::uint8_t> body) {
    begin(document);
    list_.insert(list_.end(), body.begin(), body.end());
    end();
  }

  bool accepts(std::uint32_t document) const {
    return document < kFwNoDocument && (documents_ == 0 || document > last_);
  }
  std::int32_t documents() const { return documents_; }

  std::span<const std::uint8_t> finish() {
    codec_.end_list(&list_);
    return list_;
  }

 private:
  void begin(FwDocument document) {
    codec_.begin_document(&list_, document, last_);
    last_ = document;
    ++documents_;
  }
  void end() { codec_.end_document(&list_, padding_ == Padding::kAllowed); }

  const FwCodec& codec_;
  Padding padding_;
  FwBytes list_;
  FwDocument last_ = 0;
  std::int32_t documents_ = 0;
};

}  // namespace zum
