// Writes one header of named constants for each group of the message catalogue.

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "catalogue/catalogue.h"

namespace {

// Kinds "sd" become Message<'s', 'd'>, and a text without arguments gives Message<>. The packed
// code is the initialiser, so E0-1402 appears as -31870 with the printed form in a comment behind
// it.
std::string Constant(const zum::catalogue::Entry& entry) {
  std::string kinds;
  for (const char kind : entry.argument_kinds) {
    kinds += std::string(kinds.empty() ? "'" : ", '") + kind + "'";
  }
  return "inline constexpr Message<" + kinds + "> k" + entry.name + "{" + std::to_string(entry.code) + "};  // " +
         entry.printed_code + "\n";
}

// Keeps the entries in the order of the catalogue file, so the same input always gives the same
// text, on which WriteIfChanged relies.
std::string Header(const zum::catalogue::Group& group) {
  std::string text = "// Made from messages/" + group.file_stem + ".msg.\n#pragma once\n\n";
  text += "#include \"core/base/status.h\"\n\nnamespace zum::msg {\n\n";
  for (const auto& entry : group.entries) {
    text += Constant(entry);
  }
  return text + "\n}  // namespace zum::msg\n";
}

// An untouched file spares the build every source that includes it.
void WriteIfChanged(const std::string& path, const std::string& text) {
  std::ifstream old(path);
  // A file that does not exist reads as empty, which never equals a header.
  if (std::string(std::istreambuf_iterator<char>(old), {}) == text) return;
  // The flush comes before the test, because a full disk may show only when the buffer is written.
  if (!(std::ofstream(path) << text << std::flush)) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: zum-message-constants CATALOGUE-DIRECTORY OUTPUT-DIRECTORY\n";
    return 2;
  }
  try {
    // The whole catalogue is read before the first header is written, so a malformed entry changes
    // no file.
    for (const auto& group : zum::catalogue::Read(argv[1])) {
      WriteIfChanged(std::string(argv[2]) + "/" + group.file_stem + ".h", Header(group));
    }
  } catch (const std::exception& error) {
    std::cerr << error.what() << '\n';
    return 1;
  }
  return 0;
}
