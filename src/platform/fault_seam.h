// The one place where a test comes between the library and the operating system: to fail an operation, to end the
// process just before it, to move the clock, or to see how long the library has slept. Nothing but tests ever changes
// it.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

namespace zum::platform {

enum class Operation : std::uint8_t {
  kAllocate,   ///< Memory from the operating system.
  kHeapBlock,  ///< A block from a heap's pages.
  kStartThread,
  kOpen,
  kRead,
  kWrite,
  kFlush,
  kClose,
  kLock,
  kRename,
  kRemove,
  kMakeDirectory,
  kRemoveDirectory,
  kChangeMode,
  kInspect,     ///< Asking about a file, a directory's entries or a disk.
  kRunCommand,  ///< The command line stands for the path.
};

class FaultInjector {
 public:
  /// Asked before every operation, on the thread that performs it; `path` is null where none is at hand. Returns 0 to
  /// let the operation go ahead, or the errno value with which it fails.
  virtual int before(Operation operation, const char* path) = 0;

 protected:
  ~FaultInjector() = default;
};

struct Seam {
  static constexpr int kSystemZone = std::numeric_limits<int>::min();

  std::atomic<FaultInjector*> injector = nullptr;
  std::atomic<std::int64_t> clock_shift_ms = 0;  ///< Added to the ticks, the wall clock and new file times.
  std::atomic<int> zone_seconds_west = kSystemZone;
  /// How long the process has slept, all told: plain sleeps, and the task sleeps that lasted their full time.
  std::atomic<std::int64_t> slept_ms = 0;
};

// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): it stands for the system, which is process-wide.
inline constinit Seam seam;

bool InjectorRefuses(FaultInjector* injector, Operation operation, const char* path);

/// Whether `operation` is to fail without being tried. When it is, errno says why.
inline bool FaultInjected(Operation operation, const char* path = nullptr) {
  FaultInjector* injector = seam.injector.load(std::memory_order_acquire);
  return injector != nullptr && InjectorRefuses(injector, operation, path);
}

}  // namespace zum::platform
