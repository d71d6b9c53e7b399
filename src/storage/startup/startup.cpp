#include "storage/startup/startup.h"

#include <array>

#include "core/base/scope_guard.h"
#include "core/language/language.h"
#include "core/runtime/message.h"
#include "core/runtime/shutdown.h"
#include "core/startup/state_builder.h"
#include "storage/channels/channel_layer.h"
#include "storage/config/value_types.h"
#include "storage/database/registry.h"
#include "storage/files/finder.h"
#include "storage/files/locks.h"
#include "storage/languages/language_file.h"
#include "storage/options/arguments.h"
#include "storage/options/preferences.h"
#include "storage/startup/library_preferences.h"
#include "storage/startup/message_database.h"
#include "storage/streams/file_services.h"

namespace zum {
namespace {

constexpr char kBuildTag[] = "posix";
constexpr char kBuildDate[] = __DATE__;

enum Option { kLanguage, kCharmap, kDebug, kOldMaxFiles, kMemPages, kCommon, kHome, kMaxFiles, kDiskCache, kOptions };

constexpr std::array<ArgOption, kOptions> kStartupOptions = {{
    {'l', "LANGUAGE", ArgType::kText},
    {'c', "CHARMAP", ArgType::kText},
    {'d', "_DEBUG", ArgType::kInt},
    {'f', "_MAX_FILES", ArgType::kInt},
    {'m', "_MEM_PAGES", ArgType::kInt},
    {kNoLetter, "COMMON", ArgType::kText},
    {'v', "ZUMHOME", ArgType::kText},
    {kNoLetter, "MAXFILES", ArgType::kInt},
    {kNoLetter, "DISKCACHE", ArgType::kInt},
}};

// The caller's record with the start-up options laid over it.
struct Settings : InitOptions {
  CharmapLevel charmap_level = CharmapLevel::kOptionsRecord;
};

bool HasText(const char* text) { return text != nullptr && text[0] != '\0'; }

bool Stops(StatusCode status, const InitOptions& options) {
  return status < kOk || (status != kOk && options.strictness == Strictness::kStopAtWarning);
}

// Locks go last, so that whoever gets one next finds all that was written under it.
StatusCode EndFiles(GlobalState* gsv) {
  const StatusCode status = QCT_term(gsv);
  IO_unlock_all(gsv);
  return status;
}

StatusCode StartModules(GlobalState* gsv, const InitOptions& options) {
  ZUM_TRY(IO_find_init(gsv));
  gsv->program_name = IO_get_progname(gsv);
  ZUM_TRY(CDB_types_init(gsv));
  ZUM_TRY(PREF_init(gsv));
  gsv->message_store = InstalledMessageStore();
  gsv->text_services = LanguageFileServices();
  return options.start_upper_layers != nullptr ? options.start_upper_layers(gsv) : kOk;
}

StatusCode ReadStartupOptions(GlobalState* gsv, int* argc, char** argv, Settings* settings) {
  std::array<ArgValue, kOptions> values;
  if (ARG_parse(gsv, argc, argv, kStartupOptions, values) != kOk) return kFailed;

  if (values[kLanguage].given) settings->language.name = values[kLanguage].text;
  if (values[kCharmap].given) {
    settings->charmap_name = values[kCharmap].text;
    settings->charmap_level = CharmapLevel::kStartupOption;
  }
  if (values[kDebug].given) gsv->debug = DebugFlags::from_bits(static_cast<std::uint16_t>(values[kDebug].number));
  for (const Option option : {kOldMaxFiles, kMaxFiles}) {
    if (values[option].given) settings->max_open_files = values[option].number;
  }
  for (const Option option : {kMemPages, kDiskCache}) {
    if (values[option].given) settings->cache_blocks = values[option].number;
  }
  for (const Option option : {kCommon, kHome}) {
    if (values[option].given) settings->common_directory = values[option].text;
  }
  return values[kCommon].given && values[kHome].given ? kFailed : kOk;
}

StatusCode StartFiles(GlobalState* gsv, const Settings& settings) {
  ZUM_TRY(QCT_init(gsv, settings.max_open_files, settings.cache_blocks));
  gsv->file_services = FileServiceTable();
  return QDB_registry_init(gsv);
}

// As a default, the value gives way to one from the arguments or a preferences file.
StatusCode SetInitialPreference(GlobalState* gsv, const char* name, const char* text) {
  if (!HasText(text)) return kOk;
  if (PREF_set(gsv, name, text) != kOk) return ReportFailure(gsv, msg::kOutOfMemory);
  PREF_find(gsv, name)->flags.set(CdbMark::kDefaulted);
  return kOk;
}

// Gives the first warning.
StatusCode LoadInstallation(GlobalState* gsv, const Settings& settings) {
  StatusCode warning = MSG_open_db(gsv);
  if (Stops(warning, settings)) return warning;

  if (STR_load_language_files(gsv) != kOk && warning == kOk) warning = kBadLanguageFiles;
  if (Stops(warning, settings) || !HasText(settings.charmap_name)) return warning;

  const StatusCode status = STR_set_charmap(gsv, settings.charmap_name, settings.charmap_level);
  return status != kOk && warning == kOk ? kBadCharacterMap : warning;
}

StatusCode Start(GlobalState* gsv, int* argc, char** argv, InitOptions* options) {
  const StatusCode warning = UTL_startup_options(gsv, argc, argv, options);
  if (Stops(warning, *options) || options->skip_preferences) return warning;
  const StatusCode status = UTL_startup_prefs(gsv, argc, argv);
  return status < kOk || warning == kOk ? status : warning;
}

}  // namespace

StatusCode UTL_gsv_new(GlobalState** out, const InitOptions& options) {
  *out = nullptr;
  const CoreOptions core = {.multithread = options.multithread,
                            .debug = options.debug,
                            .memory_hooks = options.memory_hooks,
                            .message_callback = options.message_callback,
                            .message_user_data = options.message_user_data,
                            .text_overrides = options.text_overrides};
  GlobalState* gsv = nullptr;
  ZUM_TRY(BuildCoreState(core, {.channels = EndFiles, .preferences = PREF_term}, &gsv));

  ScopeGuard undo([gsv] { UTL_term(gsv, kFailed); });
  if (StartModules(gsv, options) != kOk) return ReportFailure(gsv, msg::kMemoryStartFailed);
  undo.dismiss();
  *out = gsv;
  return kOk;
}

StatusCode UTL_startup_options(GlobalState* gsv, int* argc, char** argv, InitOptions* options) {
  Settings settings{*options};
  if (ReadStartupOptions(gsv, argc, argv, &settings) != kOk) return ReportFailure(gsv, msg::kBadCommandArguments);
  if (!HasText(settings.language.name)) settings.language.name = nullptr;
  ZUM_TRY(STR_set_language(gsv, settings.language));

  const char* program = argc != nullptr && argv != nullptr && *argc > 0 ? argv[0] : nullptr;
  if (program != nullptr) IO_set_progname(gsv, program);
  if (!gsv->debug.has(Debug::kQuiet)) {
    MSG_report(gsv, MessageLevel::kStatus, msg::kBanner, gsv->program_name, kLibraryVersion, kBuildTag, kBuildDate);
  }

  if (StartFiles(gsv, settings) != kOk) return ReportFailure(gsv, msg::kIoStartFailed);
  IO_keep_open(gsv, true);
  ZUM_TRY(SetInitialPreference(gsv, "datefmt", settings.date_input_order));
  ZUM_TRY(SetInitialPreference(gsv, "date_export", settings.date_export_format));
  StartTasks(gsv);
  options->multithread = gsv->multithread;

  // A place that cannot be searched does not keep the others from serving; an installation that is not found shows
  // next.
  static_cast<void>(IO_find_dirs(gsv, settings.start_directory, program, settings.common_directory));
  const StatusCode warning = LoadInstallation(gsv, settings);
  if (!Stops(warning, settings)) gsv->state = RunState::kStarted;
  return warning;
}

StatusCode UTL_startup_prefs(GlobalState* gsv, int* argc, char** argv) {
  const StatusCode status = UTL_load_pref_args(gsv, argc, argv);
  return status == kPreferenceRefused ? kBadPreferences : status;
}

StatusCode UTL_init(GlobalState** out, int* argc, char** argv, InitOptions* options) {
  *out = nullptr;
  InitOptions defaults;
  if (options == nullptr) options = &defaults;
  GlobalState* gsv = nullptr;
  ZUM_TRY(UTL_gsv_new(&gsv, *options));

  ScopeGuard undo([gsv] { UTL_term(gsv, kFailed); });
  const StatusCode result = Start(gsv, argc, argv, options);
  if (Stops(result, *options)) return result;
  undo.dismiss();

  IO_keep_open(gsv, false);
  if (result != kOk) ReportError(gsv, msg::kStartupWarning);
  *out = gsv;
  return options->strictness == Strictness::kReturnWarning ? result : kOk;
}

}  // namespace zum
