// The reader of the "$control: 1" language. A file may run commands and write files, so it must be trusted.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/flags.h"
#include "core/base/status.h"

namespace zum {

struct CDB;
struct GlobalState;

enum class CdbReadFlag : std::uint16_t { kOptional = 1, kOutline = 2, kSubstitute = 4 };
ZUM_FLAG_SET(CdbReadFlags, CdbReadFlag)

/// A file without the "$control: 1" line is no error.
inline constexpr CdbReadFlag CDB_READ_OPTIONAL = CdbReadFlag::kOptional;
/// Record lines have no names, and the file needs no "$control: 1" line.
inline constexpr CdbReadFlag CDB_READ_OUTLINE = CdbReadFlag::kOutline;
/// $-variables in values are substituted from the start.
inline constexpr CdbReadFlag CDB_READ_SUBST = CdbReadFlag::kSubstitute;

/// Messages speak of a "configuration file".
inline constexpr MessageCode kAnyFileKind = 0;
/// The answer of `CDB_read` with `CDB_READ_OPTIONAL` to a file without the "$control: 1" line.
inline constexpr StatusCode kNotAControlFile = 1;

/// Texts of the form NAME=VALUE, or NAME for an empty value.
using CdbDefines = std::span<const char* const>;

/// Appends the file's entries, unchecked, to those of `cdb`. The text of `kind` names the kind of file in messages.
/// A failed read leaves the entries that it had read.
[[nodiscard]] StatusCode CDB_read(GlobalState* gsv, CDB* cdb, const char* path, MessageCode kind,
                                  CdbDefines defines = {}, CdbReadFlags flags = {});

/// Sets the symbols that are defined in every file. The list and its texts are not copied.
[[nodiscard]] StatusCode CDB_set_driver_defines(GlobalState* gsv, CdbDefines names);

}  // namespace zum
