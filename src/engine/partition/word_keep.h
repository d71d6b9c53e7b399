// What searches have read of a partition's word index. The index does not change while the partition is open, so the
// documents that a word as a query names them were found in, and their scores, serve every later search of the
// partition without reading and scanning the word's lists again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct Partition;
struct QdbHandle;

/// What all the partitions of an instance keep together, at most.
inline constexpr std::size_t kPrtKeptWordsMost = std::size_t{16} << 20;

/// A word's documents in a partition, ascending, with the score of each where they were scored.
struct PrtKeptWord {
  std::vector<std::uint16_t> documents;
  std::vector<std::uint8_t> scores;  ///< One for each document; empty when only the documents were asked for.
};

/// What the partition keeps under `key`, as read from `did`; null when it keeps nothing of it.
const PrtKeptWord* PrtKeptWordFind(const Partition& partition, const QdbHandle* did, std::string_view key);

/// Keeps the word's documents for the partition's later searches, unless the instance's bound would be passed.
void PrtKeepWord(GlobalState* gsv, Partition* partition, const QdbHandle* did, std::string_view key, PrtKeptWord word);

/// What the kept lists of all the partitions of an instance hold together, at most.
inline constexpr std::size_t kPrtKeptListsMost = std::size_t{16} << 20;

/// A posting list of the partition's word index that a search read and found sound, and the documents that its scan
/// found, as the reader lays them out in memory, so that a later search copies both in place of reading and scanning
/// the list again: the verdict on the same bytes is the same.
struct PrtKeptList {
  std::vector<std::uint8_t> list;
  std::vector<std::uint8_t> documents;
};

/// The list of `row` that the partition keeps, as read from `did`; null when it keeps none.
const PrtKeptList* PrtKeptListFind(const Partition& partition, const QdbHandle* did, std::int32_t row);

/// Keeps the list of `row` for the partition's later searches, unless the instance's bound would be passed.
void PrtKeepList(GlobalState* gsv, Partition* partition, const QdbHandle* did, std::int32_t row, PrtKeptList list);

/// Frees what the partition keeps when its word index is no longer the one that it was read from.
void PrtKeptWordsCheck(GlobalState* gsv, Partition* partition);

/// Frees all that the partition keeps.
void PrtKeptWordsFree(GlobalState* gsv, Partition* partition);

/// What the instance's partitions keep, in bytes.
std::size_t PrtKeptWordBytes(const GlobalState* gsv);
/// What they keep of lists, in bytes.
std::size_t PrtKeptListBytes(const GlobalState* gsv);

}  // namespace zum
