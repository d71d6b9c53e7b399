/*
 * Gives a test its own directory under /tmp and reads and writes whole files in it by names
 * relative to it.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zum::test {

TempDir::TempDir() : path_("/tmp/zum-XXXXXX") {
  // mkdtemp replaces the X's in place, so path_ names the real directory from here on.
  if (mkdtemp(path_.data()) == nullptr) throw std::runtime_error("cannot make a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // With an error code, a failed removal is passed over; an exception leaving the destructor would
  // end the program.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(std::string_view name, std::string_view bytes) const {
  const std::filesystem::path file = *this / name;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
  return file;
}

std::string TempDir::read(std::string_view name) const {
  std::ifstream file(*this / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

bool TempDir::has(std::string_view name) const { return std::filesystem::exists(*this / name); }

}  // namespace zum::test
