// Templates with variables:
//
//   $NAME, ${NAME}         the value; a name is made of letters, digits, '-', '_' and '$'
//   $(FORMAT)NAME          the value through a format with one text conversion
//   ${NAME:DEFAULT}        DEFAULT when the name has no value
//   ${NAME?ALT:DEFAULT}    and ALT when it has one
//   ${NAME+N}              the value as a number, plus N
//   $$                     the caller's special value, else '$'
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/base/function_ref.h"
#include "core/base/status.h"

namespace zum {

struct GlobalState;

/// A variable of the caller's. A getter is asked on first use and returns a text in the root heap, or null.
struct ExpandVariable {
  using Getter = char* (*)(GlobalState* gsv, void* argument);

  const char* name = nullptr;
  const char* value = nullptr;  ///< Given by the caller, or kept from a getter.
  Getter get_value = nullptr;
  Getter get_temporary_file = nullptr;
  void* argument = nullptr;
};

/// Writes the value of `name` and a NUL into the `room` bytes at `out`, or answers with a negative status when it does
/// not know the name.
using ExpandLookup = FunctionRef<int(const char* name, char* out, std::size_t room)>;

/// Where a name is looked for: in `variables`, by `lookup`, as "$" for `special`, and after these among the preferences
/// and in the environment.
struct ExpandSources {
  const char* special = nullptr;
  std::span<ExpandVariable> variables;
  std::optional<ExpandLookup> lookup;  ///< Borrowed: name the lambda, or build the sources within the call.
  /// The result is a shell command. The values of the three sources above are quoted, so that each is only data.
  bool for_shell = false;
};

inline constexpr StatusCode kUnresolved = 1;

/// Writes at most `size` - 1 characters and a NUL. Gives `kUnresolved` when a variable had no value or was malformed,
/// and `kFailed` when the result was cut or a value could not be inserted. A malformed variable ends the result, which
/// for a shell command counts as cut.
StatusCode UTL_expand(GlobalState* gsv, std::string_view pattern, char* out, std::size_t size,
                      const ExpandSources& sources = {});

/// Frees what the getters made, and removes the temporary files.
void UTL_expand_release(GlobalState* gsv, std::span<ExpandVariable> variables);

/// Doubles every '$', so that an expansion without a special value gives `text` again. Fails when the result is cut.
[[nodiscard]] StatusCode UTL_escape_dollars(std::string_view text, char* out, std::size_t size);

/// The value of the first {key, value} pair whose key `compare` answers with 0; else a zero value.
template <typename Table, typename Compare>
auto UTL_table_lookup(const Table& table, Compare compare) {
  for (const auto& [key, value] : table) {
    if (compare(key) == 0) return value;
  }
  const auto [no_key, no_value] = std::remove_cvref_t<decltype(table[0])>{};
  return no_value;
}

}  // namespace zum
