#include "storage/options/option_entries.h"

#include <string>
#include <vector>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "core/runtime/process.h"
#include "core/strings/collation.h"
#include "messages/configuration.h"
#include "storage/config/cdb.h"
#include "storage/config/check.h"
#include "storage/options/arguments.h"

namespace zum {
namespace {

StatusCode AddEntry(GlobalState* gsv, CDB* cdb, std::string_view name, const char* value, CdbOrigin origin) {
  CdbEntry* entry = CDB_add_entry(gsv, cdb, name, value);
  if (entry == nullptr) return ReportFailure(gsv, msg::kConfigNoMemory);
  entry->origin = origin;
  return kOk;
}

const char* VariableOf(GlobalState* gsv, const ArgSpec& spec) {
  if (spec.variable == nullptr) return nullptr;
  return UTL_getenv(gsv, UpperCase(gsv, spec.variable).c_str());
}

StatusCode AddRecord(GlobalState* gsv, CDB* cdb, const char* record) {
  const std::string_view text = record;
  const std::size_t colon = text.find(':');
  const char* value = colon != std::string_view::npos ? record + colon + 1 : nullptr;
  while (value != nullptr && *value != '\0' && IsSpace(gsv, *value))
    ++value;
  return AddEntry(gsv, cdb, text.substr(0, colon), value, CDB_ORIGIN_CMDLINE);
}

}  // namespace

CdbEntry* CDB_add_entry(GlobalState* gsv, CDB* cdb, std::string_view name, const char* value) {
  // The entry joins the list only when it is whole.
  CdbEntry* list = cdb->nested;
  const char* kept_name = CDB_strdup(gsv, cdb, name);
  CdbEntry* entry = kept_name != nullptr ? CDB_new_entry(gsv, cdb, &list, kept_name, kAnyKeyword) : nullptr;
  if (CDB_set_nargs(gsv, cdb, entry, value != nullptr ? 2 : 1) != kOk) return nullptr;
  if (value != nullptr && CDB_replace_arg(gsv, cdb, entry, 1, value) != kOk) return nullptr;
  return cdb->nested = entry;
}

StatusCode CDB_from_args(GlobalState* gsv, CDB* cdb, int* argc, char** argv, std::span<const ArgSpec> specs) {
  std::vector<ArgOption> options;
  for (const ArgSpec& spec : specs)
    options.push_back({spec.letter, spec.option_name, ArgType::kText});
  std::vector<ArgValue> values(specs.size());
  ZUM_TRY(ARG_parse(gsv, argc, argv, options, values));

  for (std::size_t i = 0; i < specs.size(); ++i) {
    const ArgSpec& spec = specs[i];
    const char* text = values[i].given ? values[i].text : VariableOf(gsv, spec);
    if (text == nullptr) continue;
    ZUM_TRY(AddEntry(gsv, cdb, spec.entry_name, spec.use_fixed_value ? spec.fixed_value : text,
                     values[i].given ? CDB_ORIGIN_CMDLINE : CDB_ORIGIN_ENV));
  }
  return kOk;
}

StatusCode CDB_cmdline(GlobalState* gsv, CDB* cdb, int* argc, char** argv, CdbSchema keywords) {
  std::vector<ArgSpec> specs;
  for (const CdbKeyword& row : keywords) {
    if (row.letter != kNoOption)
      specs.push_back({.option_name = row.name, .letter = row.letter, .entry_name = row.name});
  }
  if (specs.empty()) return kOk;
  ZUM_TRY(CDB_from_args(gsv, cdb, argc, argv, specs));
  return CDB_check(gsv, cdb, keywords);
}

StatusCode CDB_cmdline_records(GlobalState* gsv, CDB* cdb, int* argc, char** argv, const char* name) {
  if (argc == nullptr || argv == nullptr) return kOk;
  for (int at = 1; at < *argc;) {
    const char* word = argv[at];
    if (word[0] == '-' && Stricmp(gsv, word + 1, name) == 0) {
      if (at + 1 == *argc || argv[at + 1][0] == '-') return kFailed;
      ZUM_TRY(AddRecord(gsv, cdb, argv[at + 1]));
      ArgRemoveWords(argc, argv, at, 2);
    } else if (word[0] == '/' && StartsWithIgnoringCase(gsv, word + 1, name)) {
      const char* rest = word + 1 + std::string_view(name).size();
      if (rest[0] != '=' || rest[1] == '\0') return kFailed;
      ZUM_TRY(AddRecord(gsv, cdb, rest + 1));
      ArgRemoveWords(argc, argv, at, 1);
    } else {
      ++at;
    }
  }
  return kOk;
}

}  // namespace zum
