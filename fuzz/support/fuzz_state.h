// What every fuzz target shares: one quiet instance for the whole run, a private directory for the input file, and a
// sandbox that lets the library read but neither write, remove nor run anything outside that directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "core/base/global_state.h"

namespace zum::fuzz {

using Input = std::span<const std::uint8_t>;

/// The instance of the run, made on first use and never torn down. Its messages are dropped.
GlobalState* Instance();

/// The private directory of the run, which ends in '/'.
const std::string& WorkDirectory();

/// Writes the input to a file of the work directory, named `name`, and gives its path.
std::string WriteInput(Input input, const char* name);

/// While it lives, the library may open only files of the work directory and the installation, may change only those
/// of the work directory, and runs no command.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;
};

/// Runs `body` twice and stops the run when the second time leaves more heap blocks in use than it found: a leak. The
/// first time fills whatever the library keeps from a first use.
void RunWithoutLeaks(const std::function<void()>& body);

}  // namespace zum::fuzz
