#pragma once

#include <array>
#include <cstdint>

#include "storage/paths/path_buffer.h"

namespace zum {

struct PathList;

/// Where an instance looks for files and where it puts temporary ones. Made by `IO_find_init`.
struct FindState {
  std::array<char, 32> program_name{};
  PathList* data_path = nullptr;
  PathList* common_path = nullptr;
  PathList* home_path = nullptr;
  PathBuffer install_path;
  PathBuffer temp_directory;
  std::uint32_t temp_seed = 0;   ///< 0 until the first name is made.
  std::uint32_t temp_names = 0;  ///< How many have been made; a name's two codes are its low and high digit.
};

}  // namespace zum
