/*
 * Starts the library quietly with the text layer on top, and provides temporary directories for
 * benchmark files; a failed start, directory or write throws.
 */
#include "instance.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "core/runtime/shutdown.h"
#include "storage/startup/startup.h"
#include "text/startup/text_layer.h"

namespace zum::bench {

Instance::Instance() {
  InitOptions options = {.debug = Debug::kQuiet, .common_directory = ZUM_HOME, .start_upper_layers = StartTextLayer};
  if (UTL_init(out(), nullptr, nullptr, &options) != kOk) throw std::runtime_error("the library did not start");
}

ScratchDirectory::ScratchDirectory() : path_(std::filesystem::temp_directory_path() / "zum-bench-XXXXXX") {
  // mkdtemp replaces the six X characters in place, so path_ then holds the real name.
  if (mkdtemp(path_.data()) == nullptr) throw std::runtime_error("cannot make " + path_);
}

ScratchDirectory::~ScratchDirectory() {
  // Taking an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::write(std::string_view name, std::string_view bytes) const {
  const std::string file = path_ + "/" + std::string(name);
  if (!(std::ofstream(file, std::ios::binary) << bytes)) throw std::runtime_error("cannot write " + file);
  return file;
}

}  // namespace zum::bench
