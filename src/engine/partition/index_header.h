// The header of a word index: the first rows of its column FWIDX, of three bytes each.
//
//     0      0, u16 documents
//     1, 2   where the samples of the words and of the stems lie
//     3, 4   0, u16: the high and the low half of the stamp of the document table that was indexed
//     5, 6   the same of the index's own stamp, the DATE of its build
//     7      the start of the name of the language that it was built in
//
// A row that does not exist reads as 0.
#pragma once

#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct QdbHandle;

inline constexpr char kIndexHeaderField[] = "FWIDX";

[[nodiscard]] StatusCode FwDocCountGet(GlobalState* gsv, QdbHandle* did, std::uint16_t* out);
[[nodiscard]] StatusCode FwDocCountSet(GlobalState* gsv, QdbHandle* did, std::uint16_t count);

[[nodiscard]] StatusCode FwDddStampGet(GlobalState* gsv, QdbHandle* did, std::uint32_t* out);
[[nodiscard]] StatusCode FwDddStampSet(GlobalState* gsv, QdbHandle* did, std::uint32_t stamp);

[[nodiscard]] StatusCode FwDidStampGet(GlobalState* gsv, QdbHandle* did, std::uint32_t* out);

/// Also notes the current language.
[[nodiscard]] StatusCode FwDidStampSet(GlobalState* gsv, QdbHandle* did, std::uint32_t stamp);

}  // namespace zum
