#include "core/runtime/process.h"

#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "core/runtime/services.h"
#include "messages/general.h"
#include "platform/process.h"

namespace zum {
namespace {

bool ReserveFileSlots(GlobalState* gsv, int count) {
  const ScopedSilence silence(gsv);
  return gsv->file_services != nullptr && gsv->file_services->reserve_slots(gsv, count) == kOk;
}

// The quote that is open at the end of `command`, or a NUL. Nothing where the shell's simple rules do not hold.
std::optional<char> OpenQuote(std::string_view command) {
  char quote = '\0';
  for (; !command.empty(); command.remove_prefix(1)) {
    const char c = command.front();
    if (quote == '\'') {
      if (c == quote) quote = '\0';
    } else if (command == "\\" || command == "$" || c == '`' || command.starts_with("$(") ||
               (quote == '\0' && (command.starts_with("<<") || command.starts_with(" #")))) {
      return std::nullopt;
    } else if (c == '\\') {
      command.remove_prefix(1);
    } else if (c == quote) {
      quote = '\0';
    } else if (quote == '\0' && (c == '\'' || c == '"')) {
      quote = c;
    }
  }
  return quote;
}

}  // namespace

const char* UTL_getenv(GlobalState* /*gsv*/, const char* name) { return platform::EnvironmentVariable(name); }

std::int32_t IO_getpid(GlobalState* /*gsv*/) { return platform::ProcessId(); }

std::int16_t UTL_set_free_files(GlobalState* gsv, int count) {
  return gsv->files_to_free = static_cast<std::int16_t>(count);
}

StatusCode UTL_system(GlobalState* gsv, const char* command, int files_to_free) {
  const int slots = files_to_free < 0 ? gsv->files_to_free : files_to_free;
  const bool reserved = slots > 0 && ReserveFileSlots(gsv, slots);
  const int status = platform::RunCommand(command);
  if (reserved) ReserveFileSlots(gsv, -slots);
  return status == 0 ? kOk : ReportFailure(gsv, msg::kCommandFailed, "system", status);
}

StatusCode UTL_nice(GlobalState* gsv, int value) { return ReportError(gsv, msg::kPriorityUnsupported, value); }

std::string ShellQuote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') quoted += "'\\'";
    quoted += c;
  }
  return quoted + "'";
}

std::optional<std::string> ShellQuoteAfter(std::string_view command, std::string_view text) {
  const std::optional<char> quote = OpenQuote(command);
  if (!quote) return std::nullopt;
  // An open quote is closed before the text and opened again after it.
  return *quote == '\0' ? ShellQuote(text) : *quote + ShellQuote(text) + *quote;
}

}  // namespace zum
