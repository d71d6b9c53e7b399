/*
 * Replaces variables in a template such as "$name" or
 * "${(format)name+offset?alternative:fallback}". Expansion::run copies plain text, has
 * ParseVariable read what follows each '$', and insert looks for a value in the caller's
 * variables, the lookup, the special value and the settings, in that order. UTL_expand_value then
 * applies offset, format and shell quoting before the value joins the output. Values fetched by
 * getters stay in the caller's variables until UTL_expand_release.
 */
#include "core/language/expand.h"

#include <algorithm>
#include <string>

#include "core/base/characters.h"
#include "core/runtime/conversion.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/runtime/process.h"
#include "core/runtime/services.h"
#include "core/strings/strings.h"
#include "messages/general.h"

namespace zum {
namespace {

// What exceeds a limit is not dropped but read as the next part of the syntax: after 63 characters
// of a name, the rest is plain text without braces and makes a braced variable malformed.
constexpr std::size_t kMaxName = 63;
constexpr std::size_t kMaxFormat = 63;
constexpr std::size_t kMaxAlternative = 255;

// The views point into the pattern, so it must outlive the variable. A present but empty fallback,
// as in "${x:}", inserts nothing, whereas a missing one leaves the variable unresolved.
struct Variable {
  std::string name;
  std::optional<std::string> format;
  std::optional<std::int32_t> offset;
  std::optional<std::string_view> alternative;
  std::optional<std::string_view> fallback;
};

bool Skip(std::string_view* text, char c) {
  if (!text->starts_with(c)) return false;
  text->remove_prefix(1);
  return true;
}

template <typename Predicate>
std::string_view Take(std::string_view* text, std::size_t most, Predicate accepts) {
  const std::string_view window = text->substr(0, most);
  const std::string_view taken(window.begin(), std::find_if_not(window.begin(), window.end(), accepts));
  text->remove_prefix(taken.size());
  return taken;
}

// Takes what follows a '$' from `text`. Nothing when it is malformed.
std::optional<Variable> ParseVariable(const GlobalState* gsv, std::string_view* text) {
  Variable variable;
  const bool braced = Skip(text, '{');
  if (Skip(text, '(')) {
    variable.format = Take(text, kMaxFormat, [](char c) { return c != ')'; });
    if (!Skip(text, ')')) return std::nullopt;
  }
  variable.name = Take(text, kMaxName, [gsv](char c) { return IsAlnum(gsv, c) || c == '-' || c == '_' || c == '$'; });
  if (!braced) return variable;

  if (Skip(text, '+')) {
    // The '+' only introduces the number, so subtraction is written "${n+-3}".
    variable.offset = STR_atoi(Take(text, kMaxName, [](char c) { return IsAsciiDigit(c) || c == '-'; }));
  }
  if (Skip(text, '?')) {
    variable.alternative = Take(text, kMaxAlternative, [](char c) { return c != ':' && c != '}'; });
    // An alternative requires a fallback, so "${x?yes}" is malformed. The ':' is left in place for
    // the next step to take.
    if (!text->starts_with(':')) return std::nullopt;
  }
  if (Skip(text, ':')) variable.fallback = Take(text, kMaxAlternative, [](char c) { return c != '}'; });
  if (!Skip(text, '}')) return std::nullopt;
  return variable;
}

// Fetches a value on first use and keeps it in the entry, so later uses do not call the getter
// again unless it gave null.
const char* ValueOf(GlobalState* gsv, ExpandVariable* variable) {
  const ExpandVariable::Getter get =
      variable->get_value != nullptr ? variable->get_value : variable->get_temporary_file;
  if (variable->value == nullptr && get != nullptr) variable->value = get(gsv, variable->argument);
  return variable->value;
}

class Expansion {
 public:
  Expansion(GlobalState* gsv, const ExpandSources& sources, std::size_t size)
      : gsv_(gsv), sources_(sources), size_(size) {}

  const std::string& text() const { return text_; }

  StatusCode run(std::string_view pattern) {
    while (text_.size() < size_) {
      text_ += Take(&pattern, pattern.size(), [](char c) { return c != '$'; });
      if (!Skip(&pattern, '$')) break;
      // With a special value, "$$" is not an escape: the second '$' is read as part of a
      // variable's name.
      if (sources_.special == nullptr && Skip(&pattern, '$')) {
        text_ += '$';
        continue;
      }
      const std::optional<Variable> variable = ParseVariable(gsv_, &pattern);
      if (!variable) {
        // The start of a command is another command: "rm -r /data/${name#x}" must not become "rm -r /data/".
        if (sources_.for_shell) return kFailed;
        // Outside a shell command the text before the malformed variable is kept and the rest is
        // dropped: "a${x?b}c" gives "a" and kUnresolved.
        unresolved_ = true;
        break;
      }
      ZUM_TRY(insert(*variable));
    }
    // One byte is reserved for the NUL, so a size of 4 admits three characters and a size of 0
    // fails at once.
    if (text_.size() >= size_) return kFailed;
    return unresolved_ ? kUnresolved : kOk;
  }

 private:
  // Data comes from the caller and is quoted in a command. A setting is the installation's own, like the template.
  enum class Origin { kData, kSetting };

  StatusCode insert(const Variable& variable) {
    const char* name = variable.name.c_str();
    for (ExpandVariable& entry : sources_.variables) {
      if (Stricmp(gsv_, entry.name, name) != 0) continue;
      const char* value = ValueOf(gsv_, &entry);
      // A matching entry ends the search even without a value: nothing is inserted, and the
      // fallback is not used.
      return value != nullptr ? insert_found(variable, value, Origin::kData) : kOk;
    }
    if (sources_.lookup && *name != '\0') {
      std::string value = scratch();
      if ((*sources_.lookup)(name, value.data(), value.size()) >= 0) {
        return insert_found(variable, value.c_str(), Origin::kData);
      }
    }
    if (variable.name == "$" && sources_.special != nullptr) {
      return insert_found(variable, sources_.special, Origin::kData);
    }
    if (const char* value = setting(name)) return insert_found(variable, value, Origin::kSetting);
    if (variable.fallback) return UTL_expand_value(variable, std::string(*variable.fallback), Origin::kSetting);

    // The name is put back without braces, offset or format, so an unknown "${x+1}" becomes "$x",
    // and expansion goes on.
    text_ += '$' + variable.name;
    unresolved_ = true;
    return kOk;
  }

  const char* setting(const char* name) const {
    const ConfigServices* config = gsv_->config_services;
    const char* preference = config != nullptr ? config->preference_text(gsv_, name) : nullptr;
    return preference != nullptr ? preference : UTL_getenv(gsv_, name);
  }

  StatusCode insert_found(const Variable& variable, const char* value, Origin origin) {
    // The alternative stands in for any value that was found, and offset and format still apply to
    // it: "${x+1?4:9}" gives 5 if x is found and 10 if not.
    if (variable.alternative) return UTL_expand_value(variable, std::string(*variable.alternative), Origin::kSetting);
    return UTL_expand_value(variable, value, origin);
  }

  StatusCode UTL_expand_value(const Variable& variable, std::string value, Origin origin) {
    if (variable.offset)
      value = std::to_string(static_cast<std::int32_t>(std::int64_t{STR_atoi(value)} + *variable.offset));
    if (variable.format) {
      const char* format = variable.format->c_str();
      // The format comes from the pattern and gets a single text as its argument, so it is checked
      // before it is used.
      if (!FormatTakesTexts(format, 1)) return ReportFailure(gsv_, msg::kVariableFormatInvalid, format, variable.name);
      std::string formatted = scratch();
      if (STR_snprintf(gsv_, formatted.data(), formatted.size(), format, value) < 0) return kFailed;
      value = formatted.c_str();
    }
    // Quoting comes last so that it covers what the format added, and it depends on the command
    // text already written. Data that cannot be quoted at that point fails the expansion.
    if (sources_.for_shell && origin == Origin::kData) {
      const std::optional<std::string> quoted = ShellQuoteAfter(text_, value);
      if (!quoted) return ReportFailure(gsv_, msg::kVariableUnsafeInCommand, variable.name, text_);
      value = *quoted;
    }
    text_ += value;
    return kOk;
  }

  // It holds one character more than the output does, so that a value which is too long shows as such.
  std::string scratch() const { return std::string(size_ + 1, '\0'); }

  GlobalState* gsv_;
  const ExpandSources& sources_;
  std::size_t size_;
  std::string text_;
  bool unresolved_ = false;
};

}  // namespace

StatusCode UTL_expand(GlobalState* gsv, std::string_view pattern, char* out, std::size_t size,
                      const ExpandSources& sources) {
  Expansion expansion(gsv, sources, size);
  const StatusCode status = expansion.run(pattern);
  // The output is filled even after a failure, possibly with a cut text, so callers must check the
  // status before using it.
  STR_copy(gsv, out, expansion.text(), size);
  return status;
}

void UTL_expand_release(GlobalState* gsv, std::span<ExpandVariable> variables) {
  for (ExpandVariable& variable : variables) {
    const bool is_file = variable.get_value == nullptr && variable.get_temporary_file != nullptr;
    // Only entries with a getter are released, and their values must come from the root heap; a
    // value without a getter remains the caller's. For a temporary file the value is its path, so
    // the file is unlinked before the path is freed.
    if (variable.value == nullptr || (variable.get_value == nullptr && !is_file)) continue;
    if (is_file && gsv->file_services != nullptr) {
      gsv->file_services->files.unlink(gsv, variable.value, /*must_exist=*/0);
    }
    HEAP_free(gsv, gsv->root_heap, variable.value);
    variable.value = nullptr;
  }
}

StatusCode UTL_escape_dollars(std::string_view text, char* out, std::size_t size) {
  if (size == 0) return kFailed;
  std::size_t length = 0;
  for (; !text.empty(); text.remove_prefix(1)) {
    const std::size_t copies = text.front() == '$' ? 2 : 1;
    // The `>=` keeps room for the NUL, and a doubled '$' is never split: "a$b" needs 5 bytes, a
    // size of 4 gives "a$$" and a size of 3 gives "a", both with kFailed.
    if (length + copies >= size) break;
    std::fill_n(out + length, copies, text.front());
    length += copies;
  }
  out[length] = '\0';
  return text.empty() ? kOk : kFailed;
}

}  // namespace zum
