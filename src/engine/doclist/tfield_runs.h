// A TField's values as runs of consecutive documents with equal values.
#pragma once

#include <cstdint>

#include "engine/doclist/tfields.h"

namespace zum {

struct OutputStream;

/// The next run from a cursor that starts at 0. Gives `kEnd`, and the cursor `kRunsEnded`, after the last.
[[nodiscard]] StatusCode DfldRunNext(GlobalState* gsv, const char* name, std::uint32_t* cursor, ValueRun* out);
/// The same for runs of consecutive primary ids. Only the cursor tells of the end.
[[nodiscard]] StatusCode DfldRunNextPrimary(GlobalState* gsv, TField* field, std::uint32_t* cursor, ValueRun* out);

/// Takes the primary ids [first, last] and their value, and after the last run three zeros.
using RunWriter = FunctionRef<StatusCode(std::uint32_t first, std::uint32_t last, std::int32_t value)>;

[[nodiscard]] StatusCode DfldExport(GlobalState* gsv, const char* name, RunWriter write);
/// Writes the runs to a file with `DfldRunWrite`.
[[nodiscard]] StatusCode DfldExport(GlobalState* gsv, const char* name, const char* path);

/// A line such as "10-12", or "20-20 37" for a value that is not the full score.
[[nodiscard]] StatusCode DfldRunWrite(GlobalState* gsv, OutputStream* stream, std::uint32_t first, std::uint32_t last,
                                      std::int32_t value);

}  // namespace zum
