// How a database names its descriptor. A packed one has the member "$$$": "3.00\n", the name and NULs, 256 bytes in
// all. The main file of an unpacked one is a wrapper: a descriptor text with nothing but `instance-of`.
#pragma once

#include "storage/database/handle.h"

namespace zum {

/// Opens the container, or writes the wrapper, of a database that is being created.
[[nodiscard]] StatusCode QDB_write_marker(GlobalState* gsv, QdbHandle* db, const char* descriptor);

// The answers of `QDB_read_marker`.
inline constexpr StatusCode kQdbDescriptorNamed = 1;  ///< The container stays open.
inline constexpr StatusCode kQdbMainFileIsText = 2;

[[nodiscard]] StatusCode QDB_read_marker(GlobalState* gsv, QdbHandle* db, PathBuffer* descriptor);

/// With `add_prefix`, `descriptor` is the extension of one of the installation's files.
[[nodiscard]] StatusCode QDB_write_wrapper(GlobalState* gsv, const char* path, const char* descriptor, bool add_prefix);

/// The answer of `QDB_instance_of` for a container, which gives no name.
inline constexpr StatusCode kQdbIsContainer = 1;

/// Finds which descriptor a file names, without opening it as a database.
[[nodiscard]] StatusCode QDB_instance_of(GlobalState* gsv, const char* path, PathBuffer* descriptor);
/// The word after the first "instance-of:" that starts a line of a text file.
[[nodiscard]] StatusCode QDB_scan_instance_of(GlobalState* gsv, const char* path, PathBuffer* descriptor);

}  // namespace zum
