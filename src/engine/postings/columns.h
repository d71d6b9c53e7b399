// The columns of a partition's word index. Those of its header are in "engine/partition/index_header.h".
#pragma once

#include <cstddef>
#include <cstdint>

#include "storage/database/types.h"

namespace zum {

// A row for each word, in the order of `Strcmp`.
inline constexpr char kFwWordField[] = "FWWORD";
inline constexpr char kFwPositionsField[] = "FWDATA";
inline constexpr char kFwWordCountsField[] = "FWCOUNT";

// The clusters: the words' rows in another order, with `kQdbRunMark` flipped from each run of equal keys to the next.
inline constexpr char kFwCaseField[] = "CASEDEX";
inline constexpr char kFwStemField[] = "STEMDEX";
inline constexpr char kFwSoundexField[] = "SOUNDEX";

// A row for each zone name.
inline constexpr char kFwZoneField[] = "FWZONE";
inline constexpr char kFwZoneDataField[] = "FWZONEDATA";

// A row for each document.
inline constexpr char kFwDocumentLengthField[] = "NUMWORDS";

// A spanning word list is the word index of several partitions at once, with two columns of its own. PARTNUM has a row
// for each partition, its number. FWSPAN has a row for each word: a little-endian u32 for each partition that holds
// the word, in the order of PARTNUM, with the partition's row there plus 1 in the top byte and the word's row below.
inline constexpr char kFwPartitionNumberField[] = "PARTNUM";
inline constexpr char kFwSpanField[] = "FWSPAN";

using FwSpanEntry = std::uint32_t;
inline constexpr std::size_t kFwMaxSpannedPartitions = 255;

/// `index` counts the partitions from 1; a word index has fewer than 1 << 24 rows.
constexpr FwSpanEntry FwSpanOf(std::uint32_t index, RecNo row) { return index << 24 | static_cast<FwSpanEntry>(row); }
constexpr std::uint32_t FwSpanIndex(FwSpanEntry span) { return span >> 24; }
constexpr RecNo FwSpanRow(FwSpanEntry span) { return static_cast<RecNo>(span & 0x00FFFFFF); }

/// Holds any word of an index, with its NUL.
inline constexpr std::size_t kFwWordBytes = 256;

inline constexpr FieldId kFwConstantColumn = -2;

/// The column's id, `kNoField` or `kFwConstantColumn`.
FieldId FwColumnState(GlobalState* gsv, QdbHandle* did, const char* name);

/// The same for a cluster column. One that was never built counts as constant, and one that does not fit the words as
/// absent. A negative `word_count` is looked up.
FieldId FwClusterColumn(GlobalState* gsv, QdbHandle* did, std::int32_t word_count, const char* name);

/// The values that an index may keep for each occurrence of a word.
enum class FwAux : std::uint8_t { kLocation = 0, kQualify = 1 };

struct FwAuxField {
  FieldId id = kNoField;
  std::size_t width = 0;  ///< Bytes of a value, up to 4; 0 when there are none.
};

[[nodiscard]] StatusCode FwAuxColumn(GlobalState* gsv, QdbHandle* did, FwAux aux, FwAuxField* out);

}  // namespace zum
