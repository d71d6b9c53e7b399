// The records of a configuration file, and the ways to walk them. Only entries that a schema has accepted, or that the
// program has filled, are seen by a walk or a search.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "core/base/flags.h"

namespace zum {

struct GlobalState;
struct CdbEntry;

/// The number by which a module knows one of its keywords: an integer or any enumerator.
struct CdbId {
  constexpr CdbId(std::int32_t id = 0) : number(id) {}
  template <typename Enum, typename = std::enable_if_t<std::is_enum_v<Enum>>>
  constexpr CdbId(Enum id) : number(static_cast<std::int32_t>(id)) {}

  std::int32_t number;
};

/// In a search, stands for every keyword.
inline constexpr CdbId kAnyKeyword{};

/// A value as its type parses it: a number for integers and enumerations, a text for the string types.
struct CdbValue {
  constexpr CdbValue() = default;
  constexpr CdbValue(std::int32_t value) : number(value) {}
  constexpr CdbValue(const char* value) : text(value) {}

  /// Whether it holds a text or a number other than 0.
  constexpr explicit operator bool() const { return text != nullptr || number != 0; }
  /// The bytes of a counted string, whose `text` begins with its length.
  constexpr std::string_view counted() const {
    return text != nullptr ? std::string_view(text + 1, static_cast<unsigned char>(*text)) : std::string_view();
  }

  std::int32_t number = 0;
  const char* text = nullptr;
};

/// One value of a record.
struct CdbArg {
  const char* text = nullptr;  ///< As written, without quotes and with its escapes decoded.
  std::uint16_t length = 0;    ///< Of `text`, which may hold NULs.
  char quote = '\0';           ///< The quote character that enclosed it, if any.
  CdbValue parsed;             ///< Empty until the entry is checked.
};

enum CdbOrigin : std::int32_t {
  CDB_ORIGIN_FILE = 0,
  CDB_ORIGIN_SYSTEM = 1,  ///< The output of a command.
  CDB_ORIGIN_CMDLINE = 2,
  CDB_ORIGIN_ENV = 3,
  CDB_ORIGIN_PROGRAM = 4,
  CDB_ORIGIN_INCLUDE = 5,
};

enum class CdbMark : std::uint16_t {
  kValid = 0x01,
  kChecked = 0x02,    ///< For a preference: set and not yet applied.
  kDirty = 0x04,      ///< The owner's to use. For a preference: changed by the program.
  kDefaulted = 0x08,  ///< Made from the default texts of its schema row.
  kIgnored = 0x10,    ///< A duplicate that lost against an entry accepted earlier.
};
ZUM_FLAG_SET(CdbMarks, CdbMark)

/// The first valid entry of keyword `id` after `entry`, or from the start of the container when `entry` is null.
CdbEntry* CDB_next(const CdbEntry* container, const CdbEntry* entry, CdbId id = kAnyKeyword);

/// The valid entries of one keyword in a container, for a range-based `for`. The current one may be unlinked.
class CdbEntries {
 public:
  constexpr CdbEntries(const CdbEntry* container, CdbId id) : container_(container), id_(id) {}

  struct Iterator {
    CdbEntry& operator*() const { return *entry; }
    void operator++() { entry = CDB_next(nullptr, entry, id); }
    bool operator!=(const Iterator& other) const { return entry != other.entry; }

    CdbEntry* entry;
    CdbId id;
  };
  Iterator begin() const { return {CDB_next(container_, nullptr, id_), id_}; }
  Iterator end() const { return {nullptr, id_}; }

 private:
  const CdbEntry* container_;
  CdbId id_;
};

/// One record or option line. Its values are numbered from 1.
///
///     for (const CdbEntry& field : table->entries(Key::kField)) {
///       AddField(field.text(1), field.number(2), field.boolean_of(Key::kIndexed));
///     }
struct CdbEntry {
  bool valid() const { return flags.has(CdbMark::kValid); }
  bool is(CdbId keyword) const { return id == keyword.number; }
  /// The keyword id, to switch on.
  template <typename Enum>
  Enum keyword() const {
    return static_cast<Enum>(id);
  }

  // The parsed value `i`; null, 0 or false when the record has fewer values.
  CdbValue value(int i = 1) const { return i >= 1 && i <= value_count ? values[i - 1].parsed : CdbValue(); }
  const char* text(int i = 1) const { return value(i).text; }
  std::int32_t number(int i = 1) const { return value(i).number; }
  bool boolean(int i = 1) const { return number(i) != 0; }
  template <typename Enum>
  Enum choice(int i = 1) const {
    return static_cast<Enum>(number(i));
  }

  /// The nested records and option lines, in file order.
  CdbEntries entries(CdbId keyword = kAnyKeyword) const { return {this, keyword}; }
  CdbEntry* first(CdbId keyword) const { return CDB_next(this, nullptr, keyword); }

  // The first value of the first nested entry of a keyword; `absent` when there is no such entry or value.
  CdbValue value_of(CdbId keyword, CdbValue absent = {}) const {
    const CdbEntry* entry = first(keyword);
    return entry != nullptr && entry->value_count > 0 ? entry->value() : absent;
  }
  const char* text_of(CdbId keyword, const char* absent = nullptr) const { return value_of(keyword, absent).text; }
  std::int32_t number_of(CdbId keyword, std::int32_t absent = 0) const { return value_of(keyword, absent).number; }
  bool boolean_of(CdbId keyword, bool absent = false) const { return number_of(keyword, absent ? 1 : 0) != 0; }

  CdbEntry* next = nullptr;
  CdbEntry* nested = nullptr;
  const char* name = nullptr;  ///< Empty for a record of an outline; null once a later duplicate has replaced it.
  std::int32_t id = 0;         ///< Of the schema row that accepted it.
  CdbOrigin origin = CDB_ORIGIN_FILE;
  const char* file = nullptr;  ///< The base name of the input; null when the program made the entry.
  std::int32_t line = 0;
  std::int32_t value_count = 0;
  CdbArg* values = nullptr;
  CdbMarks flags;
  std::int32_t last_line = 0;          ///< Beyond `line` when a quoted value is continued.
  const char* dropped_name = nullptr;  ///< What `name` was before it became null.
};

/// The valid entry number `n`, from 0, of keyword `id`; null when there are fewer.
CdbEntry* CDB_nth(const CdbEntry* container, CdbId id, int n = 0);
int CDB_count(const CdbEntry* container, CdbId id = kAnyKeyword);

/// The same by name, in any case. A null name matches every valid entry.
CdbEntry* CDB_find(GlobalState* gsv, const CdbEntry* container, const char* name, int n = 0);
int CDB_count_named(GlobalState* gsv, const CdbEntry* container, const char* name);
/// Whether the entry, valid or not, has this name in any case.
bool CdbHasName(GlobalState* gsv, const CdbEntry* entry, const char* name);

// The items of an entry are its keyword id, its name and then its values from 1.
inline constexpr int kCdbIdItem = -1;
inline constexpr int kCdbNameItem = 0;

/// The number of values plus one for the name; 0 for a null entry or one that is not valid.
int CDB_nargs(const CdbEntry* entry);
/// An item in its parsed form; empty for a null entry and beyond the last value.
CdbValue CDB_arg(const CdbEntry* entry, int item);
/// The name or a value as written; null for a null entry and beyond the last value.
const char* CDB_arg_text(const CdbEntry* entry, int item);

}  // namespace zum
