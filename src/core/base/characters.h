// Character classes, case and comparison in the current language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/base/global_state.h"

namespace zum {

/// The index of a character in a table of 256. It takes a `char` as well as a byte held in an `int`.
constexpr std::uint8_t ByteOf(int c) { return static_cast<std::uint8_t>(c); }

inline bool HasClass(const GlobalState* gsv, int c, int classes) {
  return (gsv->language.CtypeTable[ByteOf(c)] & classes) != 0;
}
inline bool IsUpper(const GlobalState* gsv, int c) { return HasClass(gsv, c, kClassUpper); }
inline bool IsLower(const GlobalState* gsv, int c) { return HasClass(gsv, c, kClassLower); }
inline bool IsAlpha(const GlobalState* gsv, int c) { return HasClass(gsv, c, kClassUpper | kClassLower); }
inline bool IsDigit(const GlobalState* gsv, int c) { return HasClass(gsv, c, kClassDigit); }
inline bool IsAlnum(const GlobalState* gsv, int c) { return HasClass(gsv, c, kClassUpper | kClassLower | kClassDigit); }
inline bool IsSpace(const GlobalState* gsv, int c) { return HasClass(gsv, c, kClassSpace); }

/// For syntax that is the same in every language.
constexpr bool IsAsciiDigit(int c) { return c >= '0' && c <= '9'; }

inline char ToUpper(const GlobalState* gsv, int c) { return static_cast<char>(gsv->language.ToupperTable[ByteOf(c)]); }
inline char ToLower(const GlobalState* gsv, int c) { return static_cast<char>(gsv->language.TolowerTable[ByteOf(c)]); }
inline int SortWeight(const GlobalState* gsv, int c) { return gsv->language.SortTable[ByteOf(c)]; }

inline char DecimalCharacter(const GlobalState* gsv) {
  return gsv->language.decimal != '\0' ? gsv->language.decimal : '.';
}

// The language's routines. A comparison is negative, zero or positive as `a` sorts before, with or after `b`.
inline int Strcmp(GlobalState* gsv, const char* a, const char* b) { return gsv->language.Strcmp(gsv, a, b); }
inline int Stricmp(GlobalState* gsv, const char* a, const char* b) { return gsv->language.Stricmp(gsv, a, b); }
inline int Strncmp(GlobalState* gsv, const char* a, const char* b, std::size_t count) {
  return gsv->language.Strncmp(gsv, a, b, count);
}
inline int Strnicmp(GlobalState* gsv, const char* a, const char* b, std::size_t count) {
  return gsv->language.Strnicmp(gsv, a, b, count);
}
inline int Uppercpy(GlobalState* gsv, char* out, const char* text, std::size_t size) {
  return gsv->language.Uppercpy(gsv, out, text, size);
}

/// `text` without the blanks of the current language at either end.
inline std::string_view TrimSpaces(const GlobalState* gsv, std::string_view text) {
  while (!text.empty() && IsSpace(gsv, text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsSpace(gsv, text.back()))
    text.remove_suffix(1);
  return text;
}

inline bool StartsWithIgnoringCase(GlobalState* gsv, std::string_view text, std::string_view start) {
  return start.empty() || (text.size() >= start.size() && Strnicmp(gsv, text.data(), start.data(), start.size()) == 0);
}
inline bool EqualIgnoringCase(GlobalState* gsv, std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithIgnoringCase(gsv, a, b);
}

}  // namespace zum
