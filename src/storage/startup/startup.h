// Starting an instance of the library. `UTL_term` ends it.
#pragma once

#include <cstdint>

#include "core/base/global_state.h"
#include "core/runtime/message_text.h"

namespace zum {

/// What becomes of a start-up warning, which is reported in any case.
enum class Strictness : std::uint8_t {
  kSucceed = 0,
  kReturnWarning = 1,  ///< The instance starts, and the first warning is the result.
  kStopAtWarning = 2,  ///< The first warning is the result, and there is no instance.
};

// The warnings of start-up, after `kNoMessageDatabase` and `kWrongMessageDatabase`.
inline constexpr StatusCode kBadLanguageFiles = 4;
inline constexpr StatusCode kBadCharacterMap = 5;
inline constexpr StatusCode kBadPreferences = 6;

/// Any text may be null. The start-up options, from the arguments or the environment, win over these fields.
struct InitOptions {
  bool multithread = false;         ///< Cleared when the task system cannot start.
  std::int32_t max_open_files = 0;  ///< 0 for the default, as with `cache_blocks`.
  std::int32_t cache_blocks = 0;
  DebugFlags debug;
  const char* common_directory = nullptr;  ///< The first place around which the installation is looked for.
  bool skip_preferences = false;           ///< Leaves the preferences among the arguments alone.
  Strictness strictness = Strictness::kSucceed;
  MemoryHooks memory_hooks;
  MessageCallback message_callback = nullptr;  ///< By default `MSG_std_sink`.
  void* message_user_data = nullptr;
  const char* charmap_name = nullptr;
  LngRecord language;  ///< As `STR_set_language` takes it.
  const TextOverride* text_overrides = nullptr;
  const char* date_input_order = nullptr;    ///< The initial value of the preference `datefmt`.
  const char* date_export_format = nullptr;  ///< That of `date_export`.
  const char* start_directory = nullptr;     ///< The second place.
  /// Starts the modules of the layers above, before any file can be used; they push their own clean-up routines. It
  /// may fail only for lack of memory. An instance that reads documents needs `StartTextLayer` here.
  StatusCode (*start_upper_layers)(GlobalState* gsv) = nullptr;
};

/// Builds and starts an instance. The start-up options (LANGUAGE, CHARMAP, _DEBUG, _MAX_FILES, _MEM_PAGES, COMMON,
/// ZUMHOME, MAXFILES, DISKCACHE) and the preferences are removed from the arguments, whose first is the program; the
/// vector ends with a null. The arguments and the options may be null. Gives `kOk`, a warning or `kFailed`; `*out` is
/// null when start-up has stopped. With threads, the caller makes the `ApiLock`.
[[nodiscard]] StatusCode UTL_init(GlobalState** out, int* argc, char** argv, InitOptions* options);

// The three stages of `UTL_init`.

/// Builds a state whose modules are ready, but which has no files yet. It fails only for lack of memory.
[[nodiscard]] StatusCode UTL_gsv_new(GlobalState** out, const InitOptions& options);
/// Reads the start-up options, starts files and tasks, and loads the installation. Gives the first warning, if any.
[[nodiscard]] StatusCode UTL_startup_options(GlobalState* gsv, int* argc, char** argv, InitOptions* options);
/// Applies the preferences among the arguments: `kOk`, `kBadPreferences` or `kFailed`.
[[nodiscard]] StatusCode UTL_startup_prefs(GlobalState* gsv, int* argc, char** argv);

}  // namespace zum
