// The process: its environment, its console, and the commands that it runs.
#pragma once

#include <cstdint>
#include <string_view>

namespace zum::platform {

/// Null when the variable is not set.
const char* EnvironmentVariable(const char* name);
std::int32_t ProcessId();

enum class Console { kOutput, kError };

/// Whether all the bytes were written.
bool WriteConsole(Console console, std::string_view bytes);

/// Runs `command` in the shell and gives its exit status, 128 plus the number of a signal that ended it, or -1 when it
/// could not be run. The process's signals are left as they are.
int RunCommand(const char* command);

}  // namespace zum::platform
