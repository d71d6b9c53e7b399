// A request is one change that a collection has accepted and not yet begun.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/dates/date.h"

namespace zum {

enum class SubmitType : std::uint8_t {
  kAdd = 0,         ///< A document's key.
  kDelete = 1,      ///< A document's key.
  kClean = 2,       ///< A date text.
  kWords = 3,       ///< A date text.
  kDeleteById = 4,  ///< A document's number within the collection.
  kBulkAdd = 5,     ///< A bulk file.
  kAbout = 6,       ///< A request file.
  kBackup = 7,      ///< A request file.
  kUpdate = 8,      ///< A document's key.
  kPurge = 10,      ///< A request file.
  kBulkUpdate = 11,
  kBulkDelete = 12,
};

constexpr bool IsBulk(SubmitType type) {
  return type == SubmitType::kBulkAdd || type == SubmitType::kBulkUpdate || type == SubmitType::kBulkDelete;
}

/// The word that stands for the type in files; empty for a number that is no type.
std::string_view SubmitVerb(SubmitType type);
std::optional<SubmitType> SubmitTypeOf(std::string_view verb);

/// The `BulkRange::start` of a file with which nothing is left to do.
inline constexpr std::int32_t kBulkFinished = -1;

/// The part of a bulk file that is still to be done.
struct BulkRange {
  std::int32_t start = 0;  ///< A file offset.
  std::int32_t limit = 0;  ///< Documents to add, or keys to delete in one pass; 0 for no limit.
  bool delete_file = false;

  bool operator==(const BulkRange&) const = default;
};

struct WorkRequest {
  SubmitType type = SubmitType::kAdd;
  std::string argument{};
  std::string work_file{};  ///< The stem of the file in which it came, if that is known.
  DATE work_file_time = kNoDate;
  BulkRange bulk{};
  bool taken = false;  ///< It has gone into a batch, and leaves the log.
  std::int16_t retry_count = 0;
};

}  // namespace zum
