// Language description files:
//
//     language:
//     {
//       decimal: ","
//       table: SORTORDER      # or CTYPE, TOUPPER, TOLOWER, SORTMAP
//       {
//         text: 0 "AaBbCc"
//       }
//       stemmer: DRIVER       # or a stemtable: see stem_table.h
//     }
#pragma once

#include "core/base/language_record.h"
#include "core/base/status.h"

namespace zum {

struct TextServices;

/// Replaces those `tables` that the file gives, and sets the record's decimal character and either the name of its
/// stemmer or its stem rules. After a failure nothing is attached to the record.
[[nodiscard]] StatusCode CHR_read_language(GlobalState* gsv, const char* path, LanguageTables* tables,
                                           LngRecord* record);
/// Frees the stemmer's name and the stem rules that `CHR_read_language` attached.
void CHR_free_language(GlobalState* gsv, LngRecord* record);

/// This folder's readers, for `GlobalState::text_services`.
const TextServices* LanguageFileServices();

}  // namespace zum
