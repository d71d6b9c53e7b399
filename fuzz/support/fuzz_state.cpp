/*
 * Starts the library once for a fuzzing run and confines what it does while an input is processed.
 * A target obtains the instance, writes its input into the work directory, and then creates a
 * Sandbox, which installs one shared injector in the platform layer until it is destroyed. The
 * injector judges file operations by their path. Within that scope the target passes its work to
 * RunWithoutLeaks, which compares heap block counts of the same instance.
 */
#include "support/fuzz_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/runtime/heap_admin.h"
#include "platform/fault_seam.h"
#include "storage/startup/startup.h"
#include "text/startup/text_layer.h"

namespace zum::fuzz {
namespace {

void Drop(GlobalState*, void*, MessageLevel, MessageCode, const char*, const char*) {}

// The directory's closing slash matters: without it, a neighbour whose name merely begins the same
// would pass.
bool Within(const char* path, const std::string& directory) {
  return path != nullptr && std::strncmp(path, directory.data(), directory.size()) == 0 &&
         std::strstr(path, "/..") == nullptr;
}

class SandboxInjector final : public platform::FaultInjector {
 public:
  int before(platform::Operation operation, const char* path) override {
    using platform::Operation;
    switch (operation) {
      case Operation::kAllocate:
      case Operation::kHeapBlock:
      case Operation::kStartThread:
      case Operation::kRead:
      case Operation::kFlush:
      case Operation::kClose:
      case Operation::kLock:
      case Operation::kInspect:
        return 0;
      case Operation::kOpen:
        return Within(path, WorkDirectory()) || Within(path, ZUM_HOME) ? 0 : EACCES;
      case Operation::kWrite:
      case Operation::kRename:
      case Operation::kRemove:
      case Operation::kMakeDirectory:
      case Operation::kRemoveDirectory:
      case Operation::kChangeMode:
        // A null path is let through here, whereas kOpen refuses it, because Within is false for
        // null.
        return path == nullptr || Within(path, WorkDirectory()) ? 0 : EACCES;
      case Operation::kRunCommand:
        return EACCES;
    }
    return EACCES;
  }
};

SandboxInjector sandbox_injector;

}  // namespace

GlobalState* Instance() {
  static GlobalState* const instance = [] {
    InitOptions options = {.debug = Debug::kSurviveInternalErrors | Debug::kQuiet,
                           .common_directory = ZUM_HOME,
                           .message_callback = Drop,
                           .start_upper_layers = StartTextLayer};
    GlobalState* gsv = nullptr;
    if (UTL_init(&gsv, nullptr, nullptr, &options) != kOk || gsv == nullptr) {
      std::fputs("the instance did not start\n", stderr);
      std::abort();
    }
    return gsv;
  }();
  return instance;
}

const std::string& WorkDirectory() {
  static const std::string directory = [] {
    std::string pattern = "/tmp/zum-fuzz-XXXXXX";
    // mkdtemp fills in the X characters in place, so the slash can be added only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/";
  }();
  return directory;
}

std::string WriteInput(Input input, const char* name) {
  const std::string path = WorkDirectory() + name;
  // The stream is a temporary, so the file is closed and complete before its path is returned.
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size()));
  return path;
}

Sandbox::Sandbox() { platform::seam.injector.store(&sandbox_injector, std::memory_order_release); }
// This clears the injector outright, so sandboxes must not be nested: the inner one would end the
// outer one's protection.
Sandbox::~Sandbox() { platform::seam.injector.store(nullptr, std::memory_order_release); }

void RunWithoutLeaks(const std::function<void()>& body) {
  body();
  const std::size_t before = HeapBlocksInUse(Instance());
  body();
  const std::size_t after = HeapBlocksInUse(Instance());
  if (after > before) {
    std::fprintf(stderr, "the input leaks %zu heap blocks\n", after - before);
    std::abort();
  }
}

}  // namespace zum::fuzz
