// Choosing the current language, and stemming in it.
#pragma once

#include <cstddef>

#include "core/base/language_record.h"
#include "core/base/status.h"

namespace zum {

/// Makes English the current language. It needs nothing else of the state.
void STR_language_default(GlobalState* gsv);
/// Creates the `LanguageBlock`, or clears it.
StatusCode STR_language_block_init(GlobalState* gsv);

/// Selects the built-in language that `overrides` names, if it names one; an unknown name gives plain ASCII without
/// stemming. Then every slot that `overrides` fills replaces the current one.
StatusCode STR_set_language(GlobalState* gsv, const LngRecord& overrides);

/// Reads the installation's character-map and language files, where there are any, into the current language.
[[nodiscard]] StatusCode STR_load_language_files(GlobalState* gsv);

inline constexpr StatusCode kLanguageNotFound = 1;

/// Reads the installation's language file `name` into a record of its own, for a task to stem with.
[[nodiscard]] StatusCode STR_language_open(GlobalState* gsv, const char* name, LngRecord** out);
void STR_language_close(GlobalState* gsv, LngRecord* record);

/// Chooses the character map of the library's own output, unless one was chosen at a higher level.
[[nodiscard]] StatusCode STR_set_charmap(GlobalState* gsv, const char* name, CharmapLevel level);
/// The map's name when a preference or a start-up option chose it, else null.
const char* STR_charmap_name(GlobalState* gsv);

/// Stems in the running task's language if that can stem, else in the current one. Returns the stem's length, or
/// `kFailed` when neither can.
int STR_stem(GlobalState* gsv, char* out, const char* word, std::size_t size);
/// The `Stemcpy` of a language with a stemmer driver. A word that the driver cannot stem is copied as it is.
int STR_stem_driver(GlobalState* gsv, char* out, const char* word, std::size_t size);

}  // namespace zum
