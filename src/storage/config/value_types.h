// The registry of value types: how the text of a value is parsed, printed and described.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/base/status.h"
#include "storage/config/reader.h"
#include "storage/config/schema.h"

namespace zum {

/// The enumerations that a usage text has mentioned, to be listed at its end.
class CdbUsageState {
 public:
  /// Numbers the type, from 1, at its first use. Once 16 types are numbered the answer is always 0.
  int number(const CdbValueType& type);
  std::span<const CdbValueType> numbered() const { return {types_.data(), count_}; }

 private:
  std::array<CdbValueType, 16> types_{};
  std::size_t count_ = 0;
};

/// The routines of one value type. Those that write append to `out`.
struct CdbTypeRoutines {
  /// `text` lives as long as `cdb` and ends with a NUL.
  StatusCode (*parse)(GlobalState* gsv, CDB* cdb, const CdbValueType& type, std::string_view text, CdbValue* out);
  StatusCode (*print)(GlobalState* gsv, const CdbValueType& type, CdbValue value, std::string* out);
  /// The placeholder for a value in a usage text.
  void (*usage)(CdbUsageState* state, const CdbValueType& type, std::string* out);
  /// The line that explains a numbered placeholder.
  void (*list_usage)(int number, const CdbValueType& type, std::string* out);
};

struct CdbTypeTable {
  std::array<CdbTypeRoutines, 17> slots{};
  CdbDefines driver_defines;
};

/// Makes or clears the table, on the root heap, and registers the built-in types.
[[nodiscard]] StatusCode CDB_types_init(GlobalState* gsv);
/// Fails for an id above 16 and for one that is taken.
[[nodiscard]] StatusCode CDB_register_type(GlobalState* gsv, CdbTypeId id, const CdbTypeRoutines& routines);

[[nodiscard]] StatusCode CDB_parse_value(GlobalState* gsv, CDB* cdb, const CdbValueType& type, CdbArg* value);
[[nodiscard]] StatusCode CDB_print_value(GlobalState* gsv, const CdbValueType& type, CdbValue value, std::string* out);
[[nodiscard]] StatusCode CdbValueUsage(GlobalState* gsv, CdbUsageState* state, const CdbValueType& type,
                                       std::string* out);
[[nodiscard]] StatusCode CdbValueListUsage(GlobalState* gsv, int number, const CdbValueType& type, std::string* out);

}  // namespace zum
