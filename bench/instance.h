// What the benchmarks of the inner layers run on.
#pragma once

#include <string>
#include <string_view>

#include "core/runtime/shutdown.h"

namespace zum::bench {

/// A started instance of the library without threads.
class Instance : public ScopedInstance {
 public:
  Instance();
};

/// A fresh directory, removed with its contents at the end of the scope.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  /// Returns the file's full path.
  std::string write(std::string_view name, std::string_view bytes) const;

 private:
  std::string path_;
};

}  // namespace zum::bench
