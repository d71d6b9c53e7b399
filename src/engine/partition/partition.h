// A partition is one unit of indexed documents: a document table, a word index and up to two topic indexes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/base/flags.h"
#include "core/base/status.h"
#include "core/containers/hash_table.h"
#include "core/doclist/doc_id.h"
#include "engine/partition/document_table.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;
struct QdbHandle;

using PartitionNumber = std::uint16_t;

inline constexpr std::uint16_t kMaxPartitionDocuments = 65520;

/// How much of a partition a caller needs to be open.
enum class PrtNeed : std::uint8_t {
  kNothing = 0,
  kDocumentTable = 2,  ///< With the runs.
  kCount = 3,
  kCountAndRuns = 4,
  kSystemTopics = 6,  ///< This and the next two open everything.
  kUserTopics = 7,
  kEverything = 8,
};

enum class PrtOpenState : std::uint8_t { kOpen = 0, kOpenFailed = 2 };

enum class PrtOption : std::uint8_t {
  kStyleDescriptors = 0x08,  ///< The tables take their descriptors from the collection's style directory.
};
ZUM_FLAG_SET(PrtOptions, PrtOption)

enum class PrtTable : std::uint8_t { kDdd = 0x01, kDid = 0x02, kSid = 0x04, kUid = 0x08 };
ZUM_FLAG_SET(PrtTables, PrtTable)

struct PrtWordKeep;

/// `key` is the path, without an extension.
struct Partition : HashEntry {
  const char* path() const { return key; }

  DocId base = 0;            ///< Of its document 0.
  std::span<DocIdRun> runs;  ///< In the order of the documents; without data until loaded.
  CollectionHandle* collection = nullptr;
  const char* name = nullptr;
  QdbHandle* ddd = nullptr;
  QdbHandle* did = nullptr;
  QdbHandle* sid = nullptr;
  QdbHandle* uid = nullptr;
  PartitionNumber number = 0;
  std::uint16_t document_count = 0;
  std::uint32_t order_key = 0;
  std::uint32_t sequence = 0;  ///< Its place in the order in which the instance learnt of its partitions.
  PrtOpenState open_state = PrtOpenState::kOpen;  ///< Searches pass over a partition whose last open failed.
  PrtOptions options;
  PrtTables given_tables;     ///< Those that its maker handed in open.
  int users = 0;              ///< See `PartitionInUse`.
  bool retired = false;       ///< It has left the set, and lives on for its users alone.
  bool rows_checked = false;  ///< Every row of its document table has been read once, and was sound.
  bool rows_damaged = false;  ///< A row of its document table did not read soundly.
  /// A bit for each row of its document table that has been read once, and was sound; null until the first is.
  std::uint8_t* sound_rows = nullptr;
  /// What searches have read of its word index; freed as it closes.
  PrtWordKeep* word_keep = nullptr;
};

/// Gives a partition that is in no set a copy of `path`, and its name. `PrtForgetPath` frees both.
[[nodiscard]] StatusCode PrtSetPath(GlobalState* gsv, Partition* partition, std::string_view path);
void PrtForgetPath(GlobalState* gsv, Partition* partition);

/// Gives a partition without runs a copy of these.
[[nodiscard]] StatusCode PrtSetRuns(GlobalState* gsv, Partition* partition, std::span<const DocIdRun> runs);

/// The answer of `PrtOpen` when the partition had what was needed.
inline constexpr StatusCode kPrtAlreadyOpen = 1;

/// Opens what is missing. `msg::kSystemTopicIndexUnusable`, unreported, means that all but that index is open. After
/// any other failure the partition keeps what it had opened, and its state is `PrtOpenState::kOpenFailed`.
[[nodiscard]] StatusCode PrtOpen(GlobalState* gsv, Partition* partition, PrtNeed need);

/// Reads what a search hands out of the open partition's document table: the rows whose byte of `hits` is not 0, or
/// every row once when `hits` is empty or the hits are many. A table that fails is damaged (E2-0119, reported).
[[nodiscard]] StatusCode PrtCheckRows(GlobalState* gsv, Partition* partition, std::span<const std::uint8_t> hits);

/// Reads the row of the open partition's document table before it is handed out, or a value of it given: once, as
/// `DddCheckRow` reads it. A row that fails makes the table damaged (E2-0119, reported the first time): the partition
/// is left out of searches from then on, and every later check of it fails. A shortage of memory is no damage, and
/// fails with its own report.
[[nodiscard]] StatusCode PrtCheckRow(GlobalState* gsv, Partition* partition, std::uint16_t row);

/// Whether that answer of `PrtOpen` leaves the partition fit to be searched.
bool PrtIsUsable(StatusCode opened);

/// Closes the tables and frees the runs. Fails when a table's changes could not be written.
StatusCode PrtClose(GlobalState* gsv, Partition* partition);

/// `path` as a file beside `base` must name it. Relative paths start from the same directory.
std::string PrtRelativePath(GlobalState* gsv, std::string_view path, std::string_view base);

inline constexpr char kDddExtension[] = "ddd";
inline constexpr char kDidExtension[] = "did";
inline constexpr char kMergeMarkerExtension[] = "mrg";
/// Merged blob and stream bytes.
inline constexpr char kPartitionArchiveExtension[] = "arc";

/// Whether the partition's merge marker file exists.
bool PrtIsBeingMerged(GlobalState* gsv, const Partition* partition);

}  // namespace zum
