#include "storage/startup/library_preferences.h"

#include "core/base/global_state.h"
#include "core/dates/date.h"
#include "core/language/language.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "core/runtime/process.h"
#include "messages/general.h"
#include "storage/channels/open_file_cache.h"
#include "storage/dates/date_format.h"
#include "storage/dates/date_parser.h"
#include "storage/files/finder.h"
#include "storage/options/option_entries.h"
#include "storage/options/preferences.h"
#include "storage/paths/temp_names.h"

namespace zum {
namespace {

// These keys are found by name alone. The three that are no options here have start-up options of the same names.
constexpr CdbKeyword kLibraryKeys[] = {
    CdbKey("data_path", {}, kCdbString).option(),
    CdbKey("tmp_dir", {}, kCdbFileName).option(),
    CdbKey("charmap", {}, kCdbString),
    CdbKey("datefmt", {}, kCdbString).option(),
    CdbKey("date_export", {}, kCdbString).option(),
    CdbKey("_debug", {}, kCdbInt),
    CdbKey("_max_files", {}, kCdbInt),
    CdbKey("nice", {}, kCdbInt).option(),
    CdbKey("_free_files", {}, kCdbInt).option(),
    CdbKey("_pwd_file", {}, kCdbFileName).option(),
    CdbKey("USER", {}, kCdbString).option(),
    CdbKey("_gmtoff", {}, kCdbInt).option(),
    CdbKey("_max_allocs", {}, kCdbInt).option(),
};

struct TextPreference {
  const char* key;
  StatusCode (*apply)(GlobalState* gsv, const char* text);
};

constexpr TextPreference kTextPreferences[] = {
    {"data_path", [](GlobalState* gsv, const char* text) { return IO_set_data_path(gsv, text, PREF_file_name(gsv)); }},
    {"tmp_dir", IO_set_tmpdir},
    {"charmap",
     [](GlobalState* gsv, const char* text) { return STR_set_charmap(gsv, text, CharmapLevel::kPreference); }},
    {"datefmt", DT_set_datefmt},
};

struct NumberPreference {
  const char* key;
  void (*apply)(GlobalState* gsv, std::int32_t number);
};

constexpr NumberPreference kNumberPreferences[] = {
    {"_debug",
     [](GlobalState* gsv, std::int32_t bits) { gsv->debug = DebugFlags::from_bits(static_cast<std::uint16_t>(bits)); }},
    {"_max_files", [](GlobalState* gsv, std::int32_t count) { QDEV_set_max_files(gsv, count); }},
    {"_max_allocs", [](GlobalState* gsv, std::int32_t count) { MEM_set_max_allocs(gsv, count); }},
    {"nice", [](GlobalState* gsv, std::int32_t priority) { UTL_nice(gsv, priority); }},
    {"_free_files", [](GlobalState* gsv, std::int32_t count) { UTL_set_free_files(gsv, count); }},
    {"_gmtoff", DT_set_gmtoff},
};

}  // namespace

StatusCode UTL_apply_prefs(GlobalState* gsv) {
  if (PREF_register(gsv, kLibraryKeys) != kOk) return kFailed;

  StatusCode result = kOk;
  for (const auto& [key, apply] : kTextPreferences) {
    if (!PREF_take_set(gsv, key)) continue;
    const char* text = PREF_get(gsv, key).text;
    if (apply(gsv, text != nullptr ? text : "") != kOk) result = kPreferenceRefused;
  }
  for (const auto& [key, apply] : kNumberPreferences) {
    if (PREF_take_set(gsv, key)) apply(gsv, PREF_get(gsv, key).number);
  }
  DT_reset_export_format(gsv);
  return result;
}

StatusCode UTL_load_pref_args(GlobalState* gsv, int* argc, char** argv) {
  CDB* preferences = PREF_cdb(gsv);
  if (CDB_cmdline(gsv, preferences, argc, argv, kLibraryKeys) != kOk ||
      CDB_cmdline_records(gsv, preferences, argc, argv, "_pref") != kOk) {
    return ReportFailure(gsv, msg::kBadPreferenceArguments);
  }
  return UTL_apply_prefs(gsv);
}

}  // namespace zum
