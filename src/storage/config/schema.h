// What a kind of configuration file may hold. A schema is a constant array of rows:
//
//     enum class Key { kTable = 1, kField, kIndexed, kPriority };
//     constexpr CdbEnumRow kPriorities[] = {{Priority::kLow, "LOW"}, {Priority::kHigh, "HIGH"}};
//     constexpr CdbKeyword kFieldKeys[] = {CdbKey("indexed", Key::kIndexed, kCdbBoolean).unique()};
//     constexpr CdbKeyword kTableKeys[] = {
//         CdbKey("field", Key::kField, kCdbString, kCdbInt).at_least(1).repeatable().holding(kFieldKeys),
//         CdbKey("priority", Key::kPriority, CdbEnum(kPriorities).or_else("LOW")).defaulted(),
//     };
//     constexpr CdbKeyword kSchema[] = {CdbKey("table", Key::kTable).required().holding(kTableKeys)};
//
// A row that nests within itself names an array that is declared first: `extern const CdbKeyword kNodeKeys[3];`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/base/flags.h"
#include "storage/config/entry.h"

namespace zum {

/// The built-in value types. The ids from 4 to 16 are free for `CDB_register_type`.
enum class CdbTypeId : std::uint16_t { kString = 0, kCountedString = 1, kInt = 2, kEnum = 3 };

struct CdbEnumRow {
  CdbId value;  ///< An integer or any enumerator.
  const char* name;
};

struct CdbValueType {
  /// The same type with the text that a `defaulted` row takes for this value.
  constexpr CdbValueType or_else(const char* text) const { return {id, is_file_name, choices, text}; }

  CdbTypeId id = CdbTypeId::kString;
  bool is_file_name = false;              ///< A string that is normalised as a path.
  std::span<const CdbEnumRow> choices{};  ///< The names of an enumeration.
  const char* default_text = nullptr;
};

constexpr CdbValueType CdbEnum(std::span<const CdbEnumRow> choices) {
  return {.id = CdbTypeId::kEnum, .choices = choices};
}

inline constexpr CdbEnumRow kCdbBooleanNames[] = {{0, "NO"}, {1, "YES"}, {0, "FALSE"}, {1, "TRUE"}, {0, "0"}, {1, "1"}};

inline constexpr CdbValueType kCdbString{.id = CdbTypeId::kString};
inline constexpr CdbValueType kCdbFileName{.id = CdbTypeId::kString, .is_file_name = true};
inline constexpr CdbValueType kCdbCountedString{.id = CdbTypeId::kCountedString};
inline constexpr CdbValueType kCdbInt{.id = CdbTypeId::kInt};
inline constexpr CdbValueType kCdbBoolean = CdbEnum(kCdbBooleanNames);

/// A keyword that is neither repeatable nor unique keeps its last record at the top level, and may not be repeated
/// inside a block that checks its entries.
enum class CdbRule : std::uint16_t {
  kRequired = 0x01,
  kRepeatable = 0x02,
  kUnique = 0x04,
  kDefaulted = 0x08,         ///< When absent, an entry is made from the default texts of the value types.
  kIgnoreDuplicates = 0x10,  ///< An entry that is already valid wins against the others of its name.
  kAllowUnknown = 0x20,      ///< Nested entries that no row accepts are no error; they stay invalid.
  kAcceptAll = 0x40,         ///< Nested entries that no row accepts become valid, with their values unparsed.
};
ZUM_FLAG_SET(CdbRules, CdbRule)

struct CdbKeyword;

/// A borrowed array of rows.
class CdbSchema {
 public:
  constexpr CdbSchema() = default;
  template <std::size_t Count>
  constexpr CdbSchema(const CdbKeyword (&rows)[Count]) : rows_(rows), count_(Count) {}
  template <std::size_t Count>
  constexpr CdbSchema(const std::array<CdbKeyword, Count>& rows) : rows_(rows.data()), count_(Count) {}

  constexpr const CdbKeyword* begin() const { return rows_; }
  constexpr const CdbKeyword* end() const;
  constexpr bool empty() const { return count_ == 0; }
  friend constexpr bool operator==(CdbSchema a, CdbSchema b) = default;

 private:
  const CdbKeyword* rows_ = nullptr;
  std::size_t count_ = 0;
};

inline constexpr std::size_t kMaxCdbValueTypes = 6;
inline constexpr std::int32_t kNoOption = -1;
inline constexpr std::int32_t kOptionByNameOnly = 0;

/// One row of a schema, made by `CdbKey` and refined by the methods below.
struct CdbKeyword {
 private:
  template <typename Field>
  constexpr CdbKeyword changed(Field CdbKeyword::*field, Field value) const {
    CdbKeyword row = *this;
    row.*field = value;
    return row;
  }

 public:
  constexpr CdbKeyword required() const { return with(CdbRule::kRequired); }
  constexpr CdbKeyword repeatable() const { return with(CdbRule::kRepeatable); }
  constexpr CdbKeyword unique() const { return with(CdbRule::kUnique); }
  constexpr CdbKeyword defaulted() const { return with(CdbRule::kDefaulted); }
  constexpr CdbKeyword with(CdbRules rules) const { return changed(&CdbKeyword::flags, flags | rules); }
  /// Makes the values after the first `count` optional.
  constexpr CdbKeyword at_least(std::int32_t count) const { return changed(&CdbKeyword::min, count); }
  /// Allows further values of the last type, up to `count` in all.
  constexpr CdbKeyword at_most(std::int32_t count) const { return changed(&CdbKeyword::max, count); }
  /// Gives the rows of the nested records and option lines.
  constexpr CdbKeyword holding(CdbSchema rows) const { return changed(&CdbKeyword::nested, rows); }
  /// Makes the keyword an option of `CDB_cmdline`.
  constexpr CdbKeyword option(std::int32_t short_form = kOptionByNameOnly) const {
    return changed(&CdbKeyword::letter, short_form);
  }

  /// The type of the value at `index`, from 0.
  constexpr const CdbValueType& type(std::int32_t index) const {
    return types[static_cast<std::size_t>(index < type_count ? index : type_count > 0 ? type_count - 1 : 0)];
  }

  const char* name = nullptr;  ///< Empty for the records of an outline; null in a `CdbContinueWith` row.
  std::int32_t id = 0;
  std::int32_t min = 0;
  std::int32_t max = 0;
  std::int32_t type_count = 0;
  std::array<CdbValueType, kMaxCdbValueTypes> types{};
  CdbSchema nested{};
  CdbRules flags{};
  std::int32_t letter = kNoOption;
};

constexpr const CdbKeyword* CdbSchema::end() const { return rows_ + count_; }

/// A row for records with exactly one value of each of `types`.
template <typename... Types>
constexpr CdbKeyword CdbKey(const char* name, CdbId id, const Types&... types) {
  static_assert(sizeof...(Types) <= kMaxCdbValueTypes);
  constexpr std::int32_t kCount = sizeof...(Types);
  return {.name = name, .id = id.number, .min = kCount, .max = kCount, .type_count = kCount, .types = {types...}};
}

/// The last row of a list that goes on with `rows`.
constexpr CdbKeyword CdbContinueWith(CdbSchema rows) { return {.nested = rows}; }

/// Walks the rows of a schema through its continuations, for a range-based `for`.
class CdbRows {
 public:
  constexpr explicit CdbRows(CdbSchema rows) { enter(rows); }

  constexpr CdbRows begin() const { return *this; }
  static constexpr std::nullptr_t end() { return nullptr; }
  constexpr bool operator!=(std::nullptr_t) const { return row_ != end_; }
  constexpr const CdbKeyword& operator*() const { return *row_; }
  constexpr void operator++() {
    if (++row_ != end_ && row_->name == nullptr) enter(row_->nested);
  }

 private:
  constexpr void enter(CdbSchema rows) {
    while (!rows.empty() && rows.begin()->name == nullptr)
      rows = rows.begin()->nested;
    row_ = rows.begin();
    end_ = rows.end();
  }

  const CdbKeyword* row_ = nullptr;
  const CdbKeyword* end_ = nullptr;
};

}  // namespace zum
