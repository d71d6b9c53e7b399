#include "storage/paths/temp_names.h"

#include <array>
#include <limits>
#include <random>

#include "core/base/characters.h"
#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "messages/files.h"
#include "platform/file_system.h"
#include "storage/paths/find_state.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

constexpr int kLetters = 26;
constexpr std::size_t kCodeLength = 3;
constexpr int kCodes = kLetters * kLetters * kLetters;
/// A code counts as later than another when it is at most this far above it.
constexpr int kLaterCodes = 20 * kLetters * kLetters;

std::array<char, kCodeLength + 1> CodeText(std::uint32_t number) {
  std::array<char, kCodeLength + 1> text{};
  for (std::size_t i = kCodeLength; i-- > 0; number /= kLetters)
    text[i] = static_cast<char>('a' + number % kLetters);
  return text;
}

int CodeValue(const std::uint8_t* to_upper, std::string_view code) {
  if (code.starts_with('.')) code.remove_prefix(1);
  int value = 0;
  for (const char letter : code.substr(0, kCodeLength))
    value = value * kLetters + (to_upper[ByteOf(letter)] - 'A');
  return value;
}

// Names are not reserved, so the seed alone keeps instances apart. Those of one process share the time and the process
// id; hence it is drawn at random.
std::uint32_t DrawSeed() {
  std::random_device source;
  return std::uniform_int_distribution<std::uint32_t>(1, std::numeric_limits<std::uint32_t>::max())(source);
}

StatusCode UnusedName(GlobalState* gsv, std::string_view directory, PathBuffer* out) {
  FindState* state = gsv->finder;
  if (state->temp_seed == 0) state->temp_seed = DrawSeed();

  PathBuffer path;
  do {
    const std::uint32_t count = state->temp_names++;
    std::array<char, sizeof "tffffffffzzz.zzz"> name{};
    // In a directory as deep as a collection's may be, only half of the seed has room.
    const std::uint32_t seed =
        directory.size() + name.size() > kMaxPath ? state->temp_seed & UINT16_MAX : state->temp_seed;
    STR_snprintf(gsv, name.data(), name.size(), "t%x%s.%s", seed, CodeText(count % kCodes).data(),
                 CodeText(count / kCodes).data());
    ZUM_TRY(PathJoin(gsv, directory, name.data(), &path));
  } while (platform::KindOfPath(path.c_str(), platform::Links::kDoNotFollow) != platform::PathKind::kMissing);
  *out = path;
  return kOk;
}

}  // namespace

StatusCode IO_set_tmpdir(GlobalState* gsv, const char* directory) {
  if (platform::KindOfPath(directory) != platform::PathKind::kDirectory) {
    return ReportFailure(gsv, msg::kTempDirectoryMissing, directory);
  }
  PathBuffer path;
  ZUM_TRY(PathConcat(gsv, {directory, std::string_view(directory).ends_with('/') ? "" : "/"}, &path));
  gsv->finder->temp_directory = path;
  return kOk;
}

const char* IO_get_tmpdir(GlobalState* gsv) {
  const PathBuffer& directory = gsv->finder->temp_directory;
  return directory.empty() ? nullptr : directory.c_str();
}

StatusCode IO_tmpname(GlobalState* gsv, PathBuffer* out) { return UnusedName(gsv, gsv->finder->temp_directory, out); }

StatusCode IO_tmpname_beside(GlobalState* gsv, std::string_view path, PathBuffer* out) {
  return UnusedName(gsv, PathDirectoryPart(path), out);
}

StatusCode IO_tmpname_in(GlobalState* gsv, std::string_view directory, PathBuffer* out) {
  return directory.empty() ? IO_tmpname(gsv, out) : UnusedName(gsv, directory, out);
}

int IO_tmpcode_cmp(const std::uint8_t* to_upper, std::string_view a, std::string_view b) {
  const int distance = CodeValue(to_upper, b) - CodeValue(to_upper, a);
  if (distance == 0) return 0;
  return (distance > 0 ? distance <= kLaterCodes : distance < -kLaterCodes) ? -1 : 1;
}

}  // namespace zum
