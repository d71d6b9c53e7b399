#include "platform/process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/fault_seam.h"

namespace zum::platform {

const char* EnvironmentVariable(const char* name) { return std::getenv(name); }

std::int32_t ProcessId() { return getpid(); }

bool WriteConsole(Console console, std::string_view bytes) {
  const int file = console == Console::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  while (!bytes.empty()) {
    const ssize_t written = write(file, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int RunCommand(const char* command) {
  constexpr int kSignalled = 128;
  if (FaultInjected(Operation::kRunCommand, command)) return -1;
  const std::array<const char*, 4> words{"sh", "-c", command, nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(words.data()), environ) != 0) return -1;

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled + WTERMSIG(status);
}

}  // namespace zum::platform
