// Reader of the message catalogue, whose format messages/README.md describes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zum::catalogue {

struct Entry {
  std::string printed_code;  ///< "E0-1402"
  std::int16_t code;
  std::string name;
  std::string text;
  std::string argument_kinds;  ///< A letter per argument: 's' text, 'd' number, 'f' float, 't' tick count.
};

struct Group {
  std::string file_stem;
  std::string prefix;  ///< "E0-14"
  std::string title;
  std::vector<Entry> entries;
};

/// Reads every group in `directory`, ordered by prefix. Throws std::runtime_error, naming the file and line, for a
/// malformed entry or format and for a group, code or name that occurs twice.
std::vector<Group> Read(const std::string& directory);

}  // namespace zum::catalogue
