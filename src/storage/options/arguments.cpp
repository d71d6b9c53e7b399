#include "storage/options/arguments.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/runtime/console.h"
#include "core/runtime/heap.h"
#include "core/runtime/process.h"
#include "core/strings/collation.h"
#include "core/strings/strings.h"
#include "storage/files/finder.h"

namespace zum {
namespace {

bool IsHidden(const ArgOption& option) { return option.name[0] == '_'; }

// `text` follows the '-'.
bool MatchesDashed(GlobalState* gsv, const ArgOption& option, const char* text) {
  const bool hidden_form = text[0] == '_';
  const std::string_view rest = hidden_form ? text + 1 : text;
  if (rest.size() > 1) return Stricmp(gsv, text, option.name) == 0;
  return rest.size() == 1 && option.letter != kNoLetter && hidden_form == IsHidden(option) &&
         ToUpper(gsv, rest[0]) == ToUpper(gsv, option.letter);
}

// `text` follows the '/'.
bool MatchesSlashed(GlobalState* gsv, const ArgOption& option, std::string_view text) {
  const std::string_view name = option.name;
  if (!StartsWithIgnoringCase(gsv, text, name)) return false;
  text.remove_prefix(name.size());
  return option.type == ArgType::kSwitch ? text.empty() : text.size() > 1 && text[0] == '=';
}

class ArgumentParser {
 public:
  ArgumentParser(GlobalState* gsv, std::span<const ArgOption> options, std::span<ArgValue> values)
      : gsv_(gsv), options_(options), values_(values) {}

  StatusCode take_words(int* argc, char** argv) {
    for (int at = 1; at < *argc;) {
      const char* word = argv[at];
      int used = 0;
      if (word[0] == '-' || word[0] == '/') {
        ZUM_TRY(take_option(word, at + 1 < *argc ? argv[at + 1] : nullptr, &used));
      } else if (at == 1 || argv[at - 1][0] != '-') {
        break;
      }
      if (used > 0) {
        ArgRemoveWords(argc, argv, at, used);
      } else {
        ++at;
      }
    }
    return kOk;
  }

  StatusCode take_environment() {
    for (std::size_t i = 0; i < options_.size(); ++i) {
      if (values_[i].given) continue;
      const char* text = UTL_getenv(gsv_, UpperCase(gsv_, std::string("zum10") + options_[i].name).c_str());
      if (text != nullptr) ZUM_TRY(store(i, text));
    }
    return kOk;
  }

 private:
  // `used` receives the number of words that belong to a known option.
  StatusCode take_option(const char* word, const char* next_word, int* used) {
    const auto style = static_cast<ArgStyle>(word[0]);
    const std::string_view text = word + 1;
    if (text.starts_with('?') || text.starts_with("_?")) {
      ARG_usage(gsv_, options_, style, text[0] == '_' ? HiddenOptions::kShow : HiddenOptions::kOmit);
      return kOk;
    }
    const auto option = std::find_if(options_.begin(), options_.end(), [&](const ArgOption& candidate) {
      return style == ArgStyle::kDash ? MatchesDashed(gsv_, candidate, word + 1)
                                      : MatchesSlashed(gsv_, candidate, text);
    });
    if (option == options_.end()) return kOk;

    const auto index = static_cast<std::size_t>(option - options_.begin());
    if (values_[index].given) return kFailed;
    *used = 1;
    if (option->type == ArgType::kSwitch) return store(index, "");
    if (style == ArgStyle::kSlash) return store(index, text.substr(std::string_view(option->name).size() + 1).data());
    *used = 2;
    return next_word != nullptr && next_word[0] != '-' ? store(index, next_word) : kFailed;
  }

  StatusCode store(std::size_t index, const char* text) {
    ArgValue& value = values_[index];
    value.given = true;
    switch (options_[index].type) {
      case ArgType::kInt:
      case ArgType::kLong:
        value.number = STR_atoi(text);
        return kOk;
      case ArgType::kText:
        value.text = text;
        return kOk;
      case ArgType::kFileName:
        value.text = WRAP_path_dup(gsv_, text);
        return value.text != nullptr ? kOk : kFailed;
      default:
        return kOk;
    }
  }

  GlobalState* gsv_;
  std::span<const ArgOption> options_;
  std::span<ArgValue> values_;
};

std::string UsageLine(GlobalState* gsv, const ArgOption& option, ArgStyle style) {
  constexpr std::size_t kShortFormColumn = 24;
  std::string line = std::string("  ") + static_cast<char>(style) + UpperCase(gsv, option.name);
  if (const char* type = ARG_type_name(option.type)) {
    line.append(style == ArgStyle::kDash ? " <" : "=<").append(type).append(">");
  }
  if (style == ArgStyle::kDash && option.letter != kNoLetter) {
    line.resize(std::max(line.size(), kShortFormColumn), ' ');
    line.append(IsHidden(option) ? " (-_" : "  (-").append(1, static_cast<char>(option.letter)).append(")");
  }
  return line + '\n';
}

}  // namespace

StatusCode ARG_parse(GlobalState* gsv, int* argc, char** argv, std::span<const ArgOption> options,
                     std::span<ArgValue> values) {
  if (values.size() < options.size()) return kFailed;
  std::fill(values.begin(), values.end(), ArgValue());
  ScopeGuard free_values([&] { ArgValuesFree(gsv, options, values); });

  ArgumentParser parser(gsv, options, values);
  if (argc != nullptr && argv != nullptr) ZUM_TRY(parser.take_words(argc, argv));
  ZUM_TRY(parser.take_environment());
  free_values.dismiss();
  return kOk;
}

void ArgValuesFree(GlobalState* gsv, std::span<const ArgOption> options, std::span<ArgValue> values) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i].type == ArgType::kFileName) HEAP_free(gsv, gsv->root_heap, values[i].text);
    values[i] = {};
  }
}

void ArgRemoveWords(int* argc, char** argv, int position, int count) {
  std::copy(argv + position + count, argv + *argc, argv + position);
  *argc -= count;
  argv[*argc] = nullptr;
}

void ARG_usage(GlobalState* gsv, std::span<const ArgOption> options, ArgStyle style, HiddenOptions hidden) {
  IO_display(gsv, "Args:\n");
  for (const ArgOption& option : options) {
    if (!IsHidden(option) || hidden == HiddenOptions::kShow) IO_display(gsv, UsageLine(gsv, option, style));
  }
}

const char* ARG_type_name(ArgType type) {
  switch (type) {
    case ArgType::kInt:
      return "int";
    case ArgType::kLong:
      return "long";
    case ArgType::kText:
      return "str";
    case ArgType::kFileName:
      return "fname";
    case ArgType::kIgnoredValue:
      return "opt";
    default:
      return nullptr;
  }
}

bool ARG_is_option(const char* word) { return (word[0] == '-' && word[1] != '\0') || std::string_view(word) == "/?"; }

}  // namespace zum
