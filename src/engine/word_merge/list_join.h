// A merge joins each word's lists of its sources in the order of their documents. Most of the time the joined list is
// no more than the sources' documents one after the other, each under its new number, with their bodies as they
// stand: it is put together here in one buffer, from buffers kept from word to word, without a cursor on any list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/postings/access.h"

namespace zum {

class ListJoin {
 public:
  /// A source's list to join: that of the access's current row, whose documents move up by its document offset.
  struct Source {
    const FwAccess* access;
    std::uint32_t documents;  ///< The source's own; none of its list lies beyond.
  };

  enum class Outcome : std::uint8_t {
    kJoined,
    /// The lists ask for more than a join of their bytes: a source's list is empty, dropped, cut short, damaged or
    /// holds documents beyond the source's own, its aux values are missing, or the joined list reaches the limit.
    /// Nothing is reported; the caller takes the way that deals with all of those.
    kDeclined,
  };

  /// Joins the lists of `sources`, which are in the order of their documents, for `target`. A list of `limit` bytes
  /// or more is declined.
  Outcome join(GlobalState* gsv, const FwAccess& target, bool zone, std::span<const Source> sources, std::size_t limit);
  /// Stores what `join` made in `row` of the target, as a cursor holding it would.
  [[nodiscard]] StatusCode write(GlobalState* gsv, const FwAccess& target, bool zone, RecNo row);

 private:
  /// Bytes that are written before they are read, and keep their room for the next word.
  class Bytes {
   public:
    /// Keeps the bytes held when `size` is within the room; beyond it, they are lost.
    std::uint8_t* resize(std::size_t size);
    std::span<const std::uint8_t> span() const { return {data_.get(), size_}; }
    std::size_t size() const { return size_; }
    /// Gives back the room of a long list, so that it is not held while the rest of the merge runs.
    void trim();

   private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
    std::size_t room_ = 0;
  };

  struct Read {
    Bytes list;
    Bytes qualify;
    Bytes location;
    std::vector<FwListEntry> entries;
  };

  static bool ReadValue(GlobalState* gsv, QdbHandle* did, FieldId column, RecNo row, Bytes* into);
  bool read(GlobalState* gsv, const FwAccess& target, bool zone, const Source& source, Read* into);
  /// Puts the documents of the lists read into the joined list, whose bytes `bound` is at least, and gives its size
  /// without its end.
  std::size_t put_documents(const FwAccess& target, bool zone, std::span<const Source> sources, std::size_t bound);
  /// Joins the `values` of each list read into `joined`, `wanted.width` bytes for each occurrence.
  void join_values(bool zone, const FwAuxField& wanted, Bytes Read::*values, Bytes* joined, std::size_t sources);
  void trim();

  std::vector<Read> reads_;
  Bytes list_;
  Bytes qualify_;
  Bytes location_;
};

}  // namespace zum
