#pragma once

#include <span>

#include "core/base/language_record.h"

namespace zum {

/// English is the first. All use code page 850, except "7bit" (ASCII) and "sv8859" (ISO 8859-1).
std::span<const LngRecord> BuiltinLanguages();
/// ASCII without stemming, and without a name.
const LngRecord& FallbackLanguage();

constexpr void UseTables(LngRecord* record, const LanguageTables& tables) {
  record->CtypeTable = tables.ctype.data();
  record->ToupperTable = tables.to_upper.data();
  record->TolowerTable = tables.to_lower.data();
  record->SortTable = tables.sort.data();
}

}  // namespace zum
