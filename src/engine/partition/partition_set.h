// All partitions that are open in an instance: numbered, ordered, and found by their documents' ids.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/partition/partition.h"

namespace zum {

/// The topic indexes that `PrtOpen` opens.
enum class PrtOpenMode : std::uint8_t {
  kUserTopics = 0x02,    ///< Made anew when it is missing or stale.
  kSystemTopics = 0x10,  ///< Only when it exists and agrees with the word index.
};
ZUM_FLAG_SET(PrtOpenModes, PrtOpenMode)

constexpr bool PrtNamesDirectory(const char* setting) {
  return setting != nullptr && *setting != '\0' && std::string_view(setting) != "-";
}

/// The first source that is given counts.
struct PrtSetLoadRequest {
  const char* directory = nullptr;  ///< A partition descriptor; "-" and the empty text name none.
  const char* file_list = nullptr;  ///< A name, a wildcard pattern or "@list".
  const char* paths = nullptr;      ///< Each ends in a NUL, and an empty one ends them all. Comes first.
  PrtOpenModes open_mode;
};

/// Replaces the instance's set. After a failure it has none, and every lookup finds nothing.
[[nodiscard]] StatusCode PrtSetLoad(GlobalState* gsv, const PrtSetLoadRequest& request);

/// Frees every partition, and the set.
StatusCode PrtSetFree(GlobalState* gsv);

/// The bytes that the set's partitions keep of what searches have read; null without a set.
std::size_t* PrtSetKeptWordBytes(GlobalState* gsv);
/// What they keep of the lists that searches have read; null as above.
std::size_t* PrtSetKeptListBytes(GlobalState* gsv);

PrtOpenModes PrtSetOpenMode(const GlobalState* gsv);

inline constexpr std::uint32_t kNextSequence = 0xFFFFFFFF;

/// A partition that replaces another is given that one's order key, sequence number and base.
struct PartitionOpenArgs {
  const char* path = nullptr;
  PrtNeed need = PrtNeed::kNothing;  ///< The count and the runs are loaded anyway, unless they are given.
  std::span<const DocIdRun> runs;    ///< Copied.
  std::uint16_t document_count = 0;
  // Tables that are open already. They are the partition's from then on, even when it cannot be made.
  QdbHandle* ddd = nullptr;
  QdbHandle* did = nullptr;
  QdbHandle* sid = nullptr;
  QdbHandle* uid = nullptr;
  std::uint32_t order_key = 0;             ///< 0: its sequence number.
  std::uint32_t sequence = kNextSequence;  ///< Counts only with an order key.
  DocId base = 0;                          ///< 0: the set's next.
  PrtOptions options;
  bool no_primary_ranges = false;  ///< `PrtPriLookup` is not to know its documents.
  CollectionHandle* collection = nullptr;
};

/// Adds a partition to the set. `out` may be null.
[[nodiscard]] StatusCode PrtNew(GlobalState* gsv, Partition** out, const PartitionOpenArgs& args);

enum class PrtFreeFlag : std::uint8_t { kQuiet = 0x01, kKeepPrimaryRanges = 0x02 };
ZUM_FLAG_SET(PrtFreeFlags, PrtFreeFlag)

/// Closes a partition and takes it out of the set. A null one is ignored.
StatusCode PrtFree(GlobalState* gsv, Partition* partition, PrtFreeFlags flags = {});

/// Frees the partitions whose base lies in [first, first + length].
StatusCode PrtCloseRange(GlobalState* gsv, DocId first, std::uint32_t length);

/// Keeps a partition and its tables alive for work that lets other tasks run. `PrtFree` meanwhile only retires it.
class [[nodiscard]] PartitionInUse {
 public:
  PartitionInUse(GlobalState* gsv, Partition* partition) : gsv_(gsv), partition_(partition) { ++partition->users; }
  ~PartitionInUse();
  PartitionInUse(const PartitionInUse&) = delete;
  PartitionInUse& operator=(const PartitionInUse&) = delete;

 private:
  GlobalState* gsv_;
  Partition* partition_;
};

Partition* PrtFindByPath(GlobalState* gsv, const char* path);

/// The partition that follows `sequence`; without one, and unless `order_key` is 0, the one ordered before that key.
Partition* PrtSeek(GlobalState* gsv, std::uint32_t order_key, std::uint32_t sequence);

/// Null for a number that is not in use. A partition that fails to open as far as `need` is returned all the same.
Partition* PrtGet(GlobalState* gsv, PartitionNumber number, PrtNeed need);

/// `kFailed`, without a report, when no partition holds the document.
[[nodiscard]] StatusCode PrtFindDoc(GlobalState* gsv, DocId document, Partition** out, std::uint16_t* row);

/// The document of a primary id, or 0.
DocId PrtPriLookup(GlobalState* gsv, std::uint32_t primary_id);

/// The next partition in the order of their sequence numbers, from a cursor that starts at 0; null at the end.
Partition* PrtListNext(GlobalState* gsv, std::uint32_t* cursor);

struct PartitionTotals {
  std::uint32_t next_sequence = 0;
  std::uint32_t last_sequence = 0;
  std::uint32_t documents = 0;
  std::uint32_t partitions = 0;
};
PartitionTotals PrtSetTotals(GlobalState* gsv);

}  // namespace zum
