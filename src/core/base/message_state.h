#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/base/status.h"

namespace zum {

struct GlobalState;
struct MessageDatabase;

enum class MessageLevel : std::int16_t {
  kFatal = 1,
  kError = 2,
  kWarning = 3,
  kStatus = 4,
  kInfo = 5,
  kVerbose = 6,
  kDebug = 7,
  kApplication1 = 8,
  kApplication2 = 9,
};

/// The room for a message's text, formatted or not, with its NUL.
inline constexpr std::size_t kMessageSize = 256;
/// The room for a message's line, which has its code and title in front of the text.
inline constexpr std::size_t kMessageLineSize = 288;
/// Codes from 1 to this one have texts that need no message database.
inline constexpr MessageCode kLastBuiltinMessage = 23;

/// Receives every delivered message. `title` is that of the code's group.
using MessageCallback = void (*)(GlobalState* gsv, void* user_data, MessageLevel level, MessageCode code,
                                 const char* title, const char* text);

/// What the message database says of one code.
struct MessageText {
  std::array<char, 64> facility_title{};
  std::array<char, 64> group_title{};
  std::array<char, kMessageSize> text{};
};

struct StackedError {
  const char* text = nullptr;
  MessageCode code = 0;
  MessageLevel level{};
};

struct MessageState {
  MessageCallback callback = nullptr;
  void* user_data = nullptr;
  MessageDatabase* database = nullptr;
  int lookup_depth = 0;
  std::array<char, 16> code_text{};  ///< The result of `MSG_code_string`.
  MessageText looked_up;             ///< The result of `MSG_text`.
  std::array<const char*, kLastBuiltinMessage + 1> builtin_texts{};
  char* last_text = nullptr;  ///< The last message that showed the system's error.
  std::array<StackedError, 17> errors{};
  std::size_t error_count = 0;
};

}  // namespace zum
