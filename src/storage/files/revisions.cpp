#include "storage/files/revisions.h"

#include <array>
#include <string>

#include "core/base/characters.h"
#include "core/runtime/format.h"
#include "core/strings/collation.h"
#include "core/strings/strings.h"
#include "storage/files/directory.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

constexpr std::int32_t kLastRevision = 99'999'999;
/// Two numbers that are further apart than this have the ring's seam between them.
constexpr std::int64_t kSeamDistance = 55'555'555;

std::int32_t NewestMatch(GlobalState* gsv, const char* directory, const char* pattern) {
  std::int32_t newest = kNoRevision;
  const int walked = IO_walkdir(gsv, directory, pattern, [&](const char* path) {
    const std::string_view stem = IO_stem(path);
    const std::int32_t number = !stem.empty() && IsAsciiDigit(stem.front()) ? STR_atoi(stem) : kNoRevision;
    const bool is_revision = number >= 0 && number <= kLastRevision;
    if (is_revision && (newest == kNoRevision || UTL_rev_newer(number, newest))) newest = number;
    return kOk;
  });
  return walked < 0 ? kRevisionScanFailed : newest;
}

StatusCode RevisionPath(GlobalState* gsv, const char* directory, std::int32_t number, std::string_view extension,
                        PathBuffer* out) {
  std::array<char, sizeof "99999999"> digits{};
  STR_snprintf(gsv, digits.data(), digits.size(), "%08ld", number);
  return PathConcat(gsv, {directory, "/", digits.data(), ".", extension}, out);
}

}  // namespace

std::int32_t UTL_rev_latest(GlobalState* gsv, const char* directory, const char* pattern, bool* upper_case) {
  std::int32_t newest = NewestMatch(gsv, directory, pattern);
  const bool look_again = newest == kNoRevision;
  if (look_again) {
    const std::string upper = std::string(PathWithoutExtension(pattern)) + UpperCase(gsv, IO_extension(pattern));
    newest = NewestMatch(gsv, directory, upper.c_str());
  }
  if (upper_case != nullptr) *upper_case = look_again && newest >= 0;
  return newest;
}

std::int32_t UTL_rev_next_number(GlobalState* gsv, const char* directory, const char* pattern) {
  const std::int32_t newest = UTL_rev_latest(gsv, directory, pattern);
  if (newest == kRevisionScanFailed) return kRevisionScanFailed;
  return newest == kNoRevision || newest == kLastRevision ? 0 : newest + 1;
}

StatusCode UTL_rev_current(GlobalState* gsv, const char* directory, const char* pattern, std::string_view extension,
                           PathBuffer* out) {
  bool upper_case = false;
  const std::int32_t newest = UTL_rev_latest(gsv, directory, pattern, &upper_case);
  if (newest < 0) return newest == kNoRevision ? kOk : kFailed;
  return RevisionPath(gsv, directory, newest, upper_case ? UpperCase(gsv, extension) : std::string(extension), out);
}

StatusCode UTL_rev_next(GlobalState* gsv, const char* directory, const char* pattern, std::string_view extension,
                        PathBuffer* out) {
  const std::int32_t number = UTL_rev_next_number(gsv, directory, pattern);
  return number < 0 ? kFailed : RevisionPath(gsv, directory, number, extension, out);
}

bool UTL_rev_newer(std::int64_t number, std::int64_t than) {
  return number > than ? number - than < kSeamDistance : than - number > kSeamDistance;
}

bool UTL_rev_missing(std::string_view name) {
  constexpr std::size_t kExtensionLength = 4;
  return name.size() <= kExtensionLength || !IsAsciiDigit(name[name.size() - kExtensionLength - 1]);
}

}  // namespace zum
