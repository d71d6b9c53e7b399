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
