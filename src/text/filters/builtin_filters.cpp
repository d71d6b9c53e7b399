/*
 * Chooses a built-in filter by the first word of a specification, sets it up and opens it. The
 * specification is normalised in place first, because the word is taken to end at the first blank.
 * Table order decides when an abbreviation fits several names.
 */
#include "text/filters/builtin_filters.h"

#include <array>
#include <string>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/filters.h"
#include "text/filters/converter_filter.h"
#include "text/filters/zone_filter.h"

namespace zum {
namespace {

struct FltBuiltin {
  std::string_view name;
  StatusCode (*init)(GlobalState* gsv, DstrFilter* filter);
};

/// An abbreviation selects the first name that it fits.
constexpr std::array kBuiltinFilters = {
    FltBuiltin{"auto", FltAutoInit},
    FltBuiltin{"autoicf", FltAutoIcfInit},
    FltBuiltin{"zone", FltZoneInit},
    FltBuiltin{"nop", FltNopInit},
};

}  // namespace

void FltSpecNormalise(GlobalState* gsv, char* spec) {
  char* out = spec;
  bool after_space = false;
  for (const char* in = spec; *in != '\0'; ++in) {
    const bool is_space = IsSpace(gsv, *in);
    // A blank is written only when another word follows, so "  zone   a " becomes "zone a". Since
    // skipped space makes room for it, `out` never overtakes `in`.
    if (!is_space && after_space && out != spec) *out++ = ' ';
    if (!is_space) *out++ = *in;
    after_space = is_space;
  }
  *out = '\0';
}

StatusCode FltBuiltinInit(GlobalState* gsv, DstrFilter* filter) {
  FltSpecNormalise(gsv, filter->spec);
  const std::string_view spec = filter->spec;
  const std::string_view word = spec.substr(0, spec.find(' '));
  for (const FltBuiltin& builtin : kBuiltinFilters) {
    // The table's name must start with the given word, not the reverse: "au" selects "auto", and
    // "autoi" selects "autoicf".
    if (StartsWithIgnoringCase(gsv, builtin.name, word)) {
      ZUM_TRY(builtin.init(gsv, filter));
      return DstrOpen(gsv, filter);
    }
  }
  return kOk;
}

StatusCode FltNopInit(GlobalState* gsv, DstrFilter* filter) {
  // Spans need their own pass-through routine, beside the one for single items given to FltSetup.
  filter->next_span = DstrPassSpan;
  return FltSetup(gsv, filter, nullptr, DstrPassNext, 0);
}

void FltListNames(GlobalState* gsv) {
  std::string line = "       ";
  for (const FltBuiltin& builtin : kBuiltinFilters)
    line.append(builtin.name).push_back(' ');
  MSG_report(gsv, MessageLevel::kStatus, msg::kFilterListTitle);
  MSG_report(gsv, MessageLevel::kStatus, msg::kPlainText, line);
}

}  // namespace zum
