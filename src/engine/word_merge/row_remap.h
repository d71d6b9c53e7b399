// The row remap file of a merge of word indexes: for every row of every source, the row of the merged index that its
// word went to. Each source owns a slice of the file, which starts at the number of rows of the sources before it.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/base/status.h"
#include "storage/channels/scoped_channel.h"
#include "storage/database/types.h"
#include "storage/paths/path_buffer.h"

namespace zum {

/// On disk: one u32, little-endian, per source row, slice after slice. The file goes when the remap does.
///
/// A slice is written in the order of its rows, through a window of its own, and read in any order, through a cache of
/// a fixed number of pages: the memory that a remap takes grows with the number of slices only.
class RowRemap {
 public:
  static constexpr std::int32_t kPageBytes = 1024;
  /// The pages that are kept once the entries are read: 4 MB, whatever the number of words.
  static constexpr std::size_t kCachedPages = 4096;

  explicit RowRemap(GlobalState* gsv) : gsv_(gsv), file_(gsv) { file_.delete_unless_closed(); }

  /// Makes the file under a fresh name in `directory`, or in the temporary directory when that is null or empty.
  [[nodiscard]] StatusCode open(const char* directory);

  /// `slice` is where the source's slice starts, in entries.
  [[nodiscard]] StatusCode MrgRemapWrite(std::uint32_t slice, RecNo row, RecNo target_row);
  /// Every entry must have been written before the first is read.
  [[nodiscard]] StatusCode MrgRemapRead(std::uint32_t slice, RecNo row, RecNo* out);

  const char* path() const { return path_.c_str(); }

 private:
  /// Consecutive entries of a slice, from the row `first` on, not yet written.
  struct Window {
    RecNo first = 0;
    std::vector<std::uint32_t> entries;
  };

  /// Of the file, from the offset `number * kPageBytes` on.
  struct Page {
    std::int64_t number = -1;
    std::int32_t length = 0;  ///< What the file holds of it.
    std::array<std::uint8_t, kPageBytes> bytes;
  };

  [[nodiscard]] StatusCode write_out(std::uint32_t slice, Window* window);
  [[nodiscard]] StatusCode read_in(std::int64_t number, Page* page);
  /// The offset of the entry, or `kFailed` when it lies beyond what the file can hold.
  static std::int64_t offset_of(std::uint32_t slice, RecNo row);
  StatusCode report_failure() const;

  GlobalState* gsv_;
  ScopedChannel file_;
  PathBuffer path_;
  std::unordered_map<std::uint32_t, Window> windows_;
  std::vector<std::uint8_t> bytes_;  ///< Of the entries that a window writes.
  std::vector<Page> pages_;          ///< Once the entries are read, by their numbers' remainders.
  bool writing_ = true;
};

}  // namespace zum
