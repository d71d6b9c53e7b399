#include "storage/config/value_types.h"

#include <algorithm>

#include "core/base/characters.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "messages/configuration.h"
#include "storage/config/cdb.h"
#include "storage/config/escapes.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

constexpr std::string_view kContinuation = "\\\n";

// Strings and file names.

StatusCode ParseString(GlobalState* gsv, CDB* cdb, const CdbValueType& type, std::string_view text, CdbValue* out) {
  if (!type.is_file_name) {
    *out = text.data();
    return kOk;
  }
  PathBuffer path;
  if (IO_copy_path(gsv, text, &path) != kOk) return kFailed;
  *out = CDB_strdup(gsv, cdb, path);
  return *out ? kOk : ReportFailure(gsv, msg::kConfigNoMemory);
}

StatusCode PrintString(GlobalState*, const CdbValueType&, CdbValue value, std::string* out) {
  std::array<char, 256> piece;
  *out += '"';
  for (const char* rest = value.text != nullptr ? value.text : ""; *rest != '\0';) {
    rest = STR_encode_escapes(piece.data(), piece.size(), rest);
    *out += piece.data();
    if (*rest != '\0') *out += kContinuation;
  }
  *out += '"';
  return kOk;
}

void StringUsage(CdbUsageState*, const CdbValueType& type, std::string* out) {
  *out += type.is_file_name ? "<fname>" : "<str>";
}

// Counted strings.

StatusCode ParseCounted(GlobalState* gsv, CDB* cdb, const CdbValueType&, std::string_view text, CdbValue* out) {
  constexpr std::size_t kLongest = 255;
  if (text.size() > kLongest) return ReportError(gsv, msg::kConfigStringTooLong, text.size());
  auto* block = static_cast<char*>(CDB_alloc(gsv, cdb, text.size() + 1));
  if (block == nullptr) return ReportFailure(gsv, msg::kConfigNoMemory);
  block[0] = static_cast<char>(text.size());
  text.copy(block + 1, text.size());
  *out = block;
  return kOk;
}

StatusCode PrintCounted(GlobalState*, const CdbValueType&, CdbValue value, std::string* out) {
  constexpr std::size_t kBytesPerLine = 16;
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  const std::string_view bytes = value.counted();
  *out += '"';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0 && i % kBytesPerLine == 0) *out += kContinuation;
    const std::size_t byte = ByteOf(bytes[i]);
    *out += {'\\', 'x', kDigits[byte / 16], kDigits[byte % 16]};
  }
  *out += '"';
  return kOk;
}

void CountedUsage(CdbUsageState*, const CdbValueType&, std::string* out) { *out += "<pstr>"; }

// Integers.

bool LooksLikeInteger(GlobalState* gsv, std::string_view text) {
  if (text.starts_with('x') || text.starts_with('X') || text.starts_with("0x") || text.starts_with("0X")) return true;
  if (text.starts_with('-')) text.remove_prefix(1);
  return std::all_of(text.begin(), text.end(), [gsv](char c) { return IsDigit(gsv, c); });
}

StatusCode ParseInt(GlobalState* gsv, CDB*, const CdbValueType&, std::string_view text, CdbValue* out) {
  if (!LooksLikeInteger(gsv, text)) return ReportError(gsv, msg::kConfigNotAnInteger, text);
  *out = STR_atoi(text);
  return kOk;
}

StatusCode PrintInt(GlobalState*, const CdbValueType&, CdbValue value, std::string* out) {
  *out += std::to_string(value.number);
  return kOk;
}

void IntUsage(CdbUsageState*, const CdbValueType&, std::string* out) { *out += "<int>"; }

// Enumerations.

StatusCode ParseEnum(GlobalState* gsv, CDB*, const CdbValueType& type, std::string_view text, CdbValue* out) {
  for (const CdbEnumRow& row : type.choices) {
    if (Stricmp(gsv, row.name, text.data()) == 0) {
      *out = row.value.number;
      return kOk;
    }
  }
  return ReportError(gsv, msg::kConfigUnknownChoice, text);
}

StatusCode PrintEnum(GlobalState* gsv, const CdbValueType& type, CdbValue value, std::string* out) {
  for (const CdbEnumRow& row : type.choices) {
    if (row.value.number == value.number) {
      *out += row.name;
      return kOk;
    }
  }
  return ReportError(gsv, msg::kConfigUnnamedChoice, value.number);
}

std::string EnumPlaceholder(int number) { return "<enum" + std::to_string(number) + ">"; }

void EnumUsage(CdbUsageState* state, const CdbValueType& type, std::string* out) {
  *out += EnumPlaceholder(state->number(type));
}

void EnumListUsage(int number, const CdbValueType& type, std::string* out) {
  *out += "# " + EnumPlaceholder(number) + ":";
  for (const CdbEnumRow& row : type.choices)
    out->append(" ").append(row.name);
  *out += '\n';
}

// The registry.

StatusCode FindSlot(GlobalState* gsv, CdbTypeId id, CdbTypeRoutines** out) {
  if (ToNumber(id) >= CdbTypeTable().slots.size()) return ReportError(gsv, msg::kConfigTypeOutOfRange, ToNumber(id));
  if (gsv->value_types == nullptr) return ReportError(gsv, msg::kConfigNoMemory);
  *out = &gsv->value_types->slots[ToNumber(id)];
  return kOk;
}

template <typename Routine>
StatusCode FindRoutine(GlobalState* gsv, CdbTypeId id, Routine CdbTypeRoutines::*which, Routine* out) {
  CdbTypeRoutines* slot = nullptr;
  ZUM_TRY(FindSlot(gsv, id, &slot));
  *out = slot->*which;
  return *out != nullptr ? kOk : ReportError(gsv, msg::kConfigTypeUnknown, ToNumber(id));
}

}  // namespace

int CdbUsageState::number(const CdbValueType& type) {
  if (count_ == types_.size()) return 0;
  std::size_t index = 0;
  while (index < count_ && (types_[index].id != type.id || types_[index].choices.data() != type.choices.data()))
    ++index;
  if (index == count_) types_[count_++] = type;
  return static_cast<int>(index) + 1;
}

StatusCode CDB_types_init(GlobalState* gsv) {
  if (gsv->value_types == nullptr) gsv->value_types = HeapNew<CdbTypeTable>(gsv, gsv->root_heap);
  if (gsv->value_types == nullptr) return kFailed;
  *gsv->value_types = {};
  ZUM_TRY(CDB_register_type(gsv, CdbTypeId::kString, {ParseString, PrintString, StringUsage, nullptr}));
  ZUM_TRY(CDB_register_type(gsv, CdbTypeId::kCountedString, {ParseCounted, PrintCounted, CountedUsage, nullptr}));
  ZUM_TRY(CDB_register_type(gsv, CdbTypeId::kInt, {ParseInt, PrintInt, IntUsage, nullptr}));
  return CDB_register_type(gsv, CdbTypeId::kEnum, {ParseEnum, PrintEnum, EnumUsage, EnumListUsage});
}

StatusCode CDB_register_type(GlobalState* gsv, CdbTypeId id, const CdbTypeRoutines& routines) {
  CdbTypeRoutines* slot = nullptr;
  ZUM_TRY(FindSlot(gsv, id, &slot));
  if (slot->parse != nullptr) return ReportError(gsv, msg::kConfigTypeTaken, ToNumber(id));
  *slot = routines;
  return kOk;
}

StatusCode CDB_set_driver_defines(GlobalState* gsv, CdbDefines names) {
  if (gsv->value_types == nullptr) return ReportFailure(gsv, msg::kConfigNoMemory);
  gsv->value_types->driver_defines = names;
  return kOk;
}

StatusCode CDB_parse_value(GlobalState* gsv, CDB* cdb, const CdbValueType& type, CdbArg* value) {
  decltype(CdbTypeRoutines::parse) parse = nullptr;
  ZUM_TRY(FindRoutine(gsv, type.id, &CdbTypeRoutines::parse, &parse));
  const std::string_view text = value->text != nullptr ? std::string_view(value->text, value->length) : "";
  return parse(gsv, cdb, type, text, &value->parsed);
}

StatusCode CDB_print_value(GlobalState* gsv, const CdbValueType& type, CdbValue value, std::string* out) {
  decltype(CdbTypeRoutines::print) print = nullptr;
  ZUM_TRY(FindRoutine(gsv, type.id, &CdbTypeRoutines::print, &print));
  return print(gsv, type, value, out);
}

StatusCode CdbValueUsage(GlobalState* gsv, CdbUsageState* state, const CdbValueType& type, std::string* out) {
  decltype(CdbTypeRoutines::usage) usage = nullptr;
  ZUM_TRY(FindRoutine(gsv, type.id, &CdbTypeRoutines::usage, &usage));
  usage(state, type, out);
  return kOk;
}

StatusCode CdbValueListUsage(GlobalState* gsv, int number, const CdbValueType& type, std::string* out) {
  decltype(CdbTypeRoutines::list_usage) list_usage = nullptr;
  ZUM_TRY(FindRoutine(gsv, type.id, &CdbTypeRoutines::list_usage, &list_usage));
  list_usage(number, type, out);
  return kOk;
}

}  // namespace zum
