/*
 * Reads the .msg files of a directory into groups of checked entries. Read hands each file to one
 * shared Reader, which takes the group line first and then one message per line, packs the printed
 * code into 16 bits and derives the argument kinds from the text. Each check goes through Require,
 * and read_group adds the file and line to its complaint. The first bad line therefore ends the
 * whole run, and no partial catalogue is returned.
 */
#include "catalogue/catalogue.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace zum::catalogue {
namespace {

constexpr std::size_t kLongestText = 255;
constexpr std::size_t kLongestTitle = 55;
constexpr std::size_t kPrefixLength = 5;
constexpr char kUnusedArgument = '?';

void Require(bool condition, const std::string& complaint) {
  if (!condition) throw std::runtime_error(complaint);
}

// Packs the code as an error bit, 4 bits of facility, 5 of group and 6 of number. E0-1402 gives
// 0x8000 | 14 << 6 | 2 = 33666, which is -31870 as a signed value, so E codes are negative and M
// codes are not.
std::int16_t ParseCode(const std::string& printed) {
  const bool well_formed = printed.size() == 7 && (printed[0] == 'E' || printed[0] == 'M') &&
                           std::isxdigit(printed[1]) != 0 && printed[2] == '-' &&
                           printed.find_first_not_of("0123456789", 3) == std::string::npos;
  // Has to come before std::stoi, whose std::invalid_argument is not a runtime_error and would
  // escape without file and line.
  Require(well_formed, printed + " is not a message code");
  const int facility = std::stoi(printed.substr(1, 1), nullptr, 16);
  const int group = std::stoi(printed.substr(3, 2));
  const int number = std::stoi(printed.substr(5, 2));
  // Two digits reach 99, but the fields hold only 31 and 63; a larger value would spill into its
  // neighbour.
  Require(group < 32 && number < 64, printed + " is out of range");
  return static_cast<std::int16_t>((printed[0] == 'E' ? 0x8000 : 0) | facility << 11 | group << 6 | number);
}

char KindOfConversion(char letter) {
  if (std::string_view("sSv").find(letter) != std::string_view::npos) return 's';
  if (std::string_view("diuoxXcrRm").find(letter) != std::string_view::npos) return 'd';
  Require(letter == 'f' || letter == 't', std::string("unknown conversion %") + letter);
  return letter;
}

// Gives one letter per argument, in the order in which the caller passes them. For "%$2s of %$1d"
// the first conversion makes "?s" and the second fills the gap, giving "ds". A conversion without
// a number takes the next place after those known so far.
std::string ArgumentKinds(const std::string& text) {
  std::string kinds;
  for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 1)) {
    // Moves on to the second percent sign, so that the search continues behind the pair.
    if (text[++at] == '%') continue;
    const char position = text[at] == '$' ? text[at + 1] : '\0';
    // Skips flags, width, precision and length. A text that ends here gives npos and is refused
    // below.
    at = text.find_first_not_of("-+ #.0123456789l", position != '\0' ? at + 2 : at);
    Require(at != std::string::npos, "unfinished conversion");
    const char kind = KindOfConversion(text[at]);
    if (position == '$') continue;  // The system's error number, which the caller does not pass.

    Require(position == '\0' || (position >= '1' && position <= '9'), "bad argument number");
    const std::size_t index = position != '\0' ? position - '1' : kinds.size();
    if (index >= kinds.size()) kinds.resize(index + 1, kUnusedArgument);
    // An argument may be printed more than once, but only as the same kind.
    Require(kinds[index] == kUnusedArgument || kinds[index] == kind, "one argument is printed as two types");
    kinds[index] = kind;
  }
  // A text with only "%$2s" leaves "?s" and fails here, since nothing tells the kind of the first
  // argument.
  Require(kinds.find(kUnusedArgument) == std::string::npos, "the text skips an argument");
  return kinds;
}

// What is left of the line, without the double quotes that protect blanks at its ends.
std::string RestOf(std::istream& line) {
  std::string rest;
  std::getline(line >> std::ws, rest);
  // The quotes count only if the second one ends the line: "a" or "b" keeps all four.
  const bool quoted = rest.size() >= 2 && rest.front() == '"' && rest.find('"', 1) == rest.size() - 1;
  return quoted ? rest.substr(1, rest.size() - 2) : rest;
}

// One reader serves the whole directory, so that a code or name used in two files is noticed.
class Reader {
 public:
  Group read_group(const std::filesystem::path& path) {
    Group group{.file_stem = path.stem()};
    std::ifstream file(path);
    int line_number = 0;
    for (std::string line; std::getline(file, line);) {
      ++line_number;
      if (line.empty() || line[0] == '#') continue;
      try {
        read_line(line, &group);
      } catch (const std::runtime_error& error) {
        throw std::runtime_error(path.string() + ":" + std::to_string(line_number) + ": " + error.what());
      }
    }
    // Also catches a file that could not be opened, since the loop above then reads no line.
    Require(!group.prefix.empty(), path.string() + ": no group line");
    return group;
  }

 private:
  void read_line(const std::string& line, Group* group) {
    std::istringstream words(line);
    std::string first;
    std::string second;
    words >> first >> second;
    // An empty prefix means that the group line is still to come.
    if (group->prefix.empty()) {
      Require(first == "group", "a file starts with its group line");
      // Called only for its checks: with 00 added, a prefix such as E0-14 must form a valid code.
      ParseCode(second + "00");
      claim(second);
      group->prefix = second;
      group->title = RestOf(words);
      Require(group->title.size() <= kLongestTitle, "the title is too long");
      return;
    }
    Entry entry{.printed_code = first, .code = ParseCode(first), .name = second, .text = RestOf(words)};
    // The prefix check keeps the numbers of one group in its own file.
    Require(first.substr(0, kPrefixLength) == group->prefix, first + " is not of group " + group->prefix);
    Require(!entry.text.empty() && entry.text.size() <= kLongestText, "a text has 1 to 255 characters");
    claim(entry.printed_code);
    claim(entry.name);
    entry.argument_kinds = ArgumentKinds(entry.text);
    group->entries.push_back(entry);
  }

  // Prefixes, codes and names share one set; insert reports false for a word already in it.
  void claim(const std::string& word) { Require(taken_.insert(word).second, word + " is defined twice"); }

  std::set<std::string> taken_;
};

}  // namespace

std::vector<Group> Read(const std::string& directory) {
  Reader reader;
  std::vector<Group> groups;
  for (const auto& file : std::filesystem::directory_iterator(directory)) {
    if (file.path().extension() == ".msg") groups.push_back(reader.read_group(file.path()));
  }
  // Directory order is unspecified, so sorting makes the result the same on every machine.
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.prefix < b.prefix; });
  return groups;
}

}  // namespace zum::catalogue
