// Options and environment variables as entries of a configuration object. The words that are used are removed from the
// argument vector, and a bad command line fails without a report.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "core/base/status.h"
#include "storage/config/schema.h"

namespace zum {

struct CDB;

struct ArgSpec {
  const char* option_name = nullptr;
  std::int32_t letter = 0;
  const char* variable = nullptr;  ///< An environment variable that stands in for the option.
  const char* entry_name = nullptr;
  bool use_fixed_value = false;
  const char* fixed_value = nullptr;
};

/// Adds a top-level entry in front of the others, with copies of its texts. With a `value` it waits for the checker;
/// without one it is valid. Null when memory runs out.
CdbEntry* CDB_add_entry(GlobalState* gsv, CDB* cdb, std::string_view name, const char* value);

/// Adds an entry for each spec whose option is given or whose variable is set.
[[nodiscard]] StatusCode CDB_from_args(GlobalState* gsv, CDB* cdb, int* argc, char** argv,
                                       std::span<const ArgSpec> specs);

/// Adds an entry for each row that is an option and is given, and checks `cdb` against `keywords`.
[[nodiscard]] StatusCode CDB_cmdline(GlobalState* gsv, CDB* cdb, int* argc, char** argv, CdbSchema keywords);

/// Adds an entry for each "-name 'key: value'" and "/name=key: value". A record is taken whole, however long, for a
/// cut one would set its key to what nobody gave, such as a data path that ends half-way.
[[nodiscard]] StatusCode CDB_cmdline_records(GlobalState* gsv, CDB* cdb, int* argc, char** argv, const char* name);

}  // namespace zum
