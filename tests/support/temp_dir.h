#pragma once

#include <string>
#include <string_view>

namespace zum::test {

/// A fresh directory with a short path, removed with its contents when the test ends.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

  /// Creates or replaces the file `name`, and the directories that lead to it. Returns its full path.
  std::string write(std::string_view name, std::string_view bytes) const;
  /// The bytes of the file `name`; empty when there is none.
  std::string read(std::string_view name) const;
  bool has(std::string_view name) const;

 private:
  std::string path_;
};

}  // namespace zum::test
