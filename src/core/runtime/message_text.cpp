#include "core/runtime/message_text.h"

#include <cerrno>
#include <string_view>
#include <utility>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/runtime/services.h"
#include "core/strings/strings.h"
#include "messages/general.h"
#include "platform/file_system.h"

namespace zum {
namespace {

constexpr std::uint16_t kDefaultLevels = 31;

constexpr decltype(MessageState::builtin_texts) kBuiltinTexts = {
    nullptr,
    "EOF",
    "FAIL",
    "Fatal Error %s (%s): %s",
    "Error %s (%s): %s",
    "Warning %s (%s): %s",
    "Error stack display:",
    "Debug %s (%s): %s",
    "Message %s Missing",
    "Assert \"%s\" at (%d:%s)",
    "%s - %s (%s, %s)",
    "Fatal error - exiting",
    "%s done",
    nullptr,
    "Warning initializing ",
    "Error during memory initialization",
    "Error during I/O initialization",
    "Available files (%d) less than min %d",
    "Error during Thread initialization",
    "Out of memory",
    "Error initializing message database",
    "Incorrect message database version (%s)",
    "Failed reading FD table size",
    "Error parsing command arguments",
};

struct CodeParts {
  explicit CodeParts(std::uint16_t code)
      : letter(code >> 15 != 0 ? 'E' : 'M'), facility(code >> 11 & 0xF), group(code >> 6 & 0x1F), number(code & 0x3F) {}

  char letter;
  std::uint32_t facility;
  std::uint32_t group;
  std::uint32_t number;
};

// Null when the text of `code` is one of the database's.
const char* BuiltinText(const GlobalState* gsv, MessageCode code) {
  if (code < kFailed || code > kLastBuiltinMessage) return nullptr;
  if (code == kOk) return "";
  const char* text = gsv->messages.builtin_texts[code < 0 ? -code : code];
  return text != nullptr ? text : "???";
}

void PrintCode(GlobalState* gsv, MessageCode code, std::span<char> out) {
  const CodeParts parts(code);
  STR_snprintf(gsv, out.data(), out.size(), "%c%1X-%02.2d%02.2d", parts.letter, parts.facility, parts.group,
               parts.number);
}

// The database has one text field for each letter and facility ("E0", "M3"). In a field:
//   record 0              the facility's title
//   record group + 1      the group's title, a NUL, and the group's base record in decimal
//   record base + number  the text
StatusCode ReadText(GlobalState* gsv, MessageCode code, MessageTitles titles, MessageText* out) {
  const CodeParts parts(code);
  std::array<char, 3> field{};
  STR_snprintf(gsv, field.data(), field.size(), "%c%1X", parts.letter, parts.facility);
  const auto read = [&](std::uint32_t record, std::span<char> text) {
    return gsv->message_store->read(gsv, gsv->messages.database, field.data(), record, text.first(text.size() - 1));
  };

  if (titles == MessageTitles::kGroupAndFacility) ZUM_TRY(read(0, out->facility_title));
  ZUM_TRY(read(parts.group + 1, out->group_title));
  const std::string_view heading(out->group_title.data(), out->group_title.size());
  const std::int32_t base = STR_atoi(heading.substr(heading.find('\0') + 1));
  if (base <= 0) return kFailed;
  ZUM_TRY(read(base + parts.number, out->text));
  return out->text[0] != '\0' ? kOk : kFailed;
}

bool MSG_convert_arg(int system_error, char letter, FormatArg* value) {
  if (letter != 's' && std::string_view("duxX").find(letter) == std::string_view::npos) return false;
  *value = letter == 's' ? FormatArg(platform::ErrorText(system_error)) : FormatArg(system_error);
  return true;
}

}  // namespace

void MSG_init_texts(GlobalState* gsv, const TextOverride* overrides) {
  gsv->message_levels = kDefaultLevels;
  gsv->messages.builtin_texts = kBuiltinTexts;
  for (; overrides != nullptr && overrides->code != 0; ++overrides) {
    if (overrides->code < 0 || overrides->code > kLastBuiltinMessage) continue;
    gsv->messages.builtin_texts[overrides->code] = overrides->text;
  }
}

StatusCode MSG_open_db(GlobalState* gsv, const char* name) {
  MessageText version;
  StatusCode status = kFailed;
  if (const MessageStore* store = gsv->message_store) {
    const ScopedSilence silence(gsv);
    if (MessageDatabase* old = std::exchange(gsv->messages.database, nullptr)) store->close(gsv, old);
    gsv->messages.database = store->open(gsv, name != nullptr ? name : "rsd");
    status = MSG_lookup(gsv, msg::kVersionText, MessageTitles::kGroup, &version);
  }
  if (status != kOk) {
    ReportError(gsv, msg::kMessageDatabaseFailed);
    return kNoMessageDatabase;
  }
  if (std::string_view(version.text.data()) == kLibraryVersion) return kOk;
  MSG_report(gsv, MessageLevel::kWarning, msg::kMessageDatabaseVersion, version.text.data());
  return kWrongMessageDatabase;
}

StatusCode MSG_forget_db(GlobalState* gsv) {
  gsv->messages.database = nullptr;
  return kOk;
}

StatusCode MSG_lookup(GlobalState* gsv, MessageCode code, MessageTitles titles, MessageText* out) {
  *out = {};
  if (const char* text = BuiltinText(gsv, code)) {
    STR_copy(gsv, out->text.data(), text, out->text.size());
    return kOk;
  }

  // Reading the database may report an error, whose text must not be read from the database in turn.
  const bool nested = gsv->messages.lookup_depth++ > 0;
  const ScopeGuard leave([gsv] { --gsv->messages.lookup_depth; });
  if (!nested && gsv->messages.database != nullptr && ReadText(gsv, code, titles, out) == kOk) return kOk;

  decltype(MessageState::code_text) printed{};
  PrintCode(gsv, code, printed);
  STR_snprintf(gsv, out->text.data(), out->text.size(), BuiltinText(gsv, msg::kMessageMissing), printed.data());
  return kFailed;
}

const char* MSG_text(GlobalState* gsv, MessageCode code) {
  MessageText found;
  MSG_lookup(gsv, code, MessageTitles::kGroup, &found);
  gsv->messages.looked_up = found;
  return gsv->messages.looked_up.text.data();
}

char* MSG_text_dup(GlobalState* gsv, MessageCode code) {
  MessageText found;
  MSG_lookup(gsv, code, MessageTitles::kGroup, &found);
  return HEAP_strdup(gsv, gsv->root_heap, found.text.data());
}

char* MSG_text_into(GlobalState* gsv, MessageCode code, char* buffer) {
  MessageText found;
  MSG_lookup(gsv, code, MessageTitles::kGroup, &found);
  STR_copy(gsv, buffer, found.text.data(), kMessageSize);
  return buffer;
}

const char* MSG_code_string(GlobalState* gsv, MessageCode code) {
  if (const char* text = BuiltinText(gsv, code)) return code < 0 ? text : "";
  PrintCode(gsv, code, gsv->messages.code_text);
  return gsv->messages.code_text.data();
}

int MSG_format(GlobalState* gsv, char* out, const char* format, int system_error, FormatArgs args) {
  bool shows_system_error = false;
  const int length = STR_sprintf(gsv, out, kMessageSize, format, args, [&](char letter, FormatArg* value) {
    shows_system_error = true;
    return MSG_convert_arg(system_error, letter, value);
  });
  if (shows_system_error) MSG_keep_last(gsv, out);
  return length;
}

int ComposeMessage(GlobalState* gsv, MessageCode code, FormatArgs args, MessageText* out) {
  const int system_error = errno;
  const ScopeGuard restore([system_error] { errno = system_error; });

  *out = {};
  if (code == msg::kPlainText) return MSG_format(gsv, out->text.data(), "%$1s", system_error, args);
  if (code == msg::kFormatted) {
    const bool has_format = !args.empty() && args[0].kind == FormatArg::Kind::kText;
    return MSG_format(gsv, out->text.data(), has_format ? args[0].text : nullptr, system_error,
                      args.subspan(has_format ? 1 : 0));
  }
  MSG_lookup(gsv, code, MessageTitles::kGroup, out);
  const auto format = out->text;
  return MSG_format(gsv, out->text.data(), format.data(), system_error, args);
}

int MSG_vformat_code(GlobalState* gsv, char* buffer, MessageCode code, FormatArgs args) {
  MessageText message;
  const int length = ComposeMessage(gsv, code, args, &message);
  STR_copy(gsv, buffer, message.text.data(), kMessageSize);
  return length;
}

void MSG_keep_last(GlobalState* gsv, const char* text) {
  if (gsv->root_heap == nullptr) return;
  char* copy = *text != '\0' ? HEAP_strdup(gsv, gsv->root_heap, text, HeapColor::kMessageText) : nullptr;
  HEAP_free(gsv, gsv->root_heap, std::exchange(gsv->messages.last_text, copy));
}

}  // namespace zum
