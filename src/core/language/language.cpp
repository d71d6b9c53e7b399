#include "core/language/language.h"

#include <utility>

#include "core/base/characters.h"
#include "core/language/builtin_languages.h"
#include "core/language/character_map.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"

namespace zum {
namespace {

// The current language always owns the name of its character map.
StatusCode SetCharmapName(GlobalState* gsv, const char* name) {
  const char* copy = name != nullptr ? HEAP_strdup(gsv, gsv->root_heap, name) : nullptr;
  if (name != nullptr && copy == nullptr) return ReportFailure(gsv, msg::kOutOfMemory);
  HEAP_free(gsv, gsv->root_heap, std::exchange(gsv->language.charmap_name, copy));
  return kOk;
}

LngRecord LanguageNamed(GlobalState* gsv, const char* name) {
  for (const LngRecord& language : BuiltinLanguages()) {
    if (Stricmp(gsv, name, language.name) == 0) return language;
  }
  LngRecord language = FallbackLanguage();
  auto& kept_name = gsv->language_block->name;
  STR_copy(gsv, kept_name.data(), name, kept_name.size());
  language.name = kept_name.data();
  return language;
}

template <typename... Slots>
void Override(LngRecord* record, const LngRecord& overrides, Slots LngRecord::*... slots) {
  ((record->*slots = overrides.*slots != Slots() ? overrides.*slots : record->*slots), ...);
}

}  // namespace

void STR_language_default(GlobalState* gsv) { gsv->language = BuiltinLanguages().front(); }

StatusCode STR_language_block_init(GlobalState* gsv) {
  if (gsv->language_block == nullptr) gsv->language_block = HeapNew<LanguageBlock>(gsv, gsv->root_heap);
  if (gsv->language_block == nullptr) return kFailed;
  *gsv->language_block = {};
  return kOk;
}

StatusCode STR_set_language(GlobalState* gsv, const LngRecord& overrides) {
  if (overrides.name != nullptr) {
    if (gsv->language_block == nullptr) return ReportFailure(gsv, msg::kOutOfMemory);
    ZUM_TRY(SetCharmapName(gsv, nullptr));
    gsv->language = LanguageNamed(gsv, overrides.name);
  }
  using R = LngRecord;
  Override(&gsv->language, overrides, &R::CtypeTable, &R::ToupperTable, &R::TolowerTable, &R::SortTable, &R::Stemcpy,
           &R::Uppercpy, &R::Soundex, &R::SoundexStr, &R::length, &R::copy, &R::append, &R::Strcmp, &R::Strncmp,
           &R::Stricmp, &R::Strnicmp, &R::charmap_import, &R::charmap_export, &R::stemmer_specification, &R::stemmer,
           &R::stem_rules, &R::charmap_level, &R::decimal);
  return overrides.charmap_name != nullptr ? SetCharmapName(gsv, overrides.charmap_name) : kOk;
}

StatusCode STR_set_charmap(GlobalState* gsv, const char* name, CharmapLevel level) {
  LngRecord& language = gsv->language;
  if (level < language.charmap_level) return kOk;
  const std::uint8_t* import_table = CMAP_find_import(gsv, name);
  const std::uint8_t* export_table = import_table != nullptr ? CMAP_find_export(gsv, name) : nullptr;
  if (export_table == nullptr) return kFailed;

  ZUM_TRY(SetCharmapName(gsv, name));
  language.charmap_import = import_table;
  language.charmap_export = export_table;
  language.charmap_level = level;
  return kOk;
}

const char* STR_charmap_name(GlobalState* gsv) {
  return gsv->language.charmap_level >= CharmapLevel::kPreference ? gsv->language.charmap_name : nullptr;
}

}  // namespace zum
