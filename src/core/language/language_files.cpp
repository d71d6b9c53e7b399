// Languages that come from the installation's files, and the stemmers that they bring.

#include <algorithm>
#include <string>

#include "core/base/global_state.h"
#include "core/base/scope_guard.h"
#include "core/base/task_locals.h"
#include "core/drivers/driver.h"
#include "core/language/builtin_languages.h"
#include "core/language/language.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/runtime/services.h"
#include "core/strings/strings.h"

namespace zum {
namespace {

// The entries of a "STEMMER" driver, which answer 0 for success.
constexpr const char* kStemmerEntries[] = {"STEM", "STEMCPY"};
enum StemmerEntry { kStem, kStemCopy };
using StemRoutine = std::int16_t (*)(void* app_data, const char* word, const char** stem);
using StemCopyRoutine = std::int16_t (*)(void* app_data, const char* word, char* out, int size, int* length);

struct LoadedLanguage : LngRecord {
  LanguageTables tables;
};

bool CanStem(const LngRecord& language) { return language.Stemcpy != nullptr || language.stem_rules != nullptr; }

const LngRecord& StemmingLanguage(const GlobalState* gsv) {
  const LngRecord* own = gsv->locals != nullptr ? gsv->locals->language : nullptr;
  return own != nullptr && CanStem(*own) ? *own : gsv->language;
}

bool FindInstalled(GlobalState* gsv, const char* name, std::string* path) {
  return gsv->file_services != nullptr && gsv->file_services->find_installed(gsv, name, path);
}

StatusCode RequireReaders(GlobalState* gsv, const std::string& path) {
  if (gsv->text_services != nullptr) return kOk;
  return MSG_internal(gsv, kInternalError, "no reader is installed for %s", path);
}

void ReleaseStemmer(GlobalState* gsv, LngRecord* record) {
  DRVR_release(gsv, record->stemmer);
  gsv->text_services->free_language(gsv, record);
}

// What the file leaves out of the tables is as in the current language. A failure leaves nothing attached.
StatusCode ReadLanguage(GlobalState* gsv, const std::string& path, LoadedLanguage* out) {
  ZUM_TRY(RequireReaders(gsv, path));
  const auto copy = [](const std::uint8_t* table, ByteTable* to) { std::copy_n(table, to->size(), to->begin()); };
  copy(gsv->language.CtypeTable, &out->tables.ctype);
  copy(gsv->language.ToupperTable, &out->tables.to_upper);
  copy(gsv->language.TolowerTable, &out->tables.to_lower);
  copy(gsv->language.SortTable, &out->tables.sort);
  UseTables(out, out->tables);

  ScopeGuard release([&] { ReleaseStemmer(gsv, out); });
  if (gsv->text_services->read_language(gsv, path.c_str(), &out->tables, out) != kOk) return kFailed;
  if (out->stemmer_specification != nullptr) {
    ZUM_TRY(DRVR_open(gsv, out->stemmer_specification, "STEMMER", kStemmerEntries, &out->stemmer));
    out->Stemcpy = STR_stem_driver;
  }
  release.dismiss();
  return kOk;
}

StatusCode LoadCharmapFile(GlobalState* gsv) {
  std::string path;
  if (!FindInstalled(gsv, "cmp", &path)) return kOk;
  ZUM_TRY(RequireReaders(gsv, path));
  return gsv->text_services->read_charmaps(gsv, path.c_str(), &gsv->language_block->charmaps) == kOk ? kOk : kFailed;
}

StatusCode LoadLanguageFile(GlobalState* gsv) {
  std::string path;
  if (!FindInstalled(gsv, "lng", &path)) return kOk;
  LoadedLanguage loaded{};
  ZUM_TRY(ReadLanguage(gsv, path, &loaded));

  LngRecord& current = gsv->language;
  gsv->language_block->tables = loaded.tables;
  UseTables(&current, gsv->language_block->tables);
  if (loaded.decimal != '\0') current.decimal = loaded.decimal;
  if (CanStem(loaded)) {
    current.Stemcpy = loaded.Stemcpy;
    current.stemmer_specification = loaded.stemmer_specification;
    current.stemmer = loaded.stemmer;
    current.stem_rules = loaded.stem_rules;
  }
  return kOk;
}

}  // namespace

StatusCode STR_load_language_files(GlobalState* gsv) {
  if (gsv->language.decimal == '\0') gsv->language.decimal = '.';
  if (gsv->language_block == nullptr) return ReportFailure(gsv, msg::kOutOfMemory);
  ZUM_TRY(LoadCharmapFile(gsv));
  return LoadLanguageFile(gsv);
}

StatusCode STR_language_open(GlobalState* gsv, const char* name, LngRecord** out) {
  *out = nullptr;
  std::string path;
  if (!FindInstalled(gsv, name, &path)) return kLanguageNotFound;
  auto* language = HeapNew<LoadedLanguage>(gsv, gsv->root_heap);
  if (language == nullptr) return ReportFailure(gsv, msg::kOutOfMemory);
  if (ReadLanguage(gsv, path, language) != kOk) {
    HeapDelete(gsv, gsv->root_heap, language);
    return kFailed;
  }
  *out = language;
  return kOk;
}

void STR_language_close(GlobalState* gsv, LngRecord* record) {
  if (record == nullptr) return;
  ReleaseStemmer(gsv, record);
  HeapDelete(gsv, gsv->root_heap, static_cast<LoadedLanguage*>(record));
}

int STR_stem(GlobalState* gsv, char* out, const char* word, std::size_t size) {
  const LngRecord& language = StemmingLanguage(gsv);
  if (language.Stemcpy != nullptr) return language.Stemcpy(gsv, out, word, size);
  if (language.stem_rules == nullptr || gsv->text_services == nullptr) return kFailed;
  return gsv->text_services->stem_by_rules(gsv, language.stem_rules, out, word, size);
}

int STR_stem_driver(GlobalState* gsv, char* out, const char* word, std::size_t size) {
  const DriverHandle* driver = StemmingLanguage(gsv).stemmer;
  if (driver == nullptr || size == 0) return STR_copy(gsv, out, word, size);

  if (const auto stem_into = driver->entries[kStemCopy].as<StemCopyRoutine>()) {
    // The driver writes into a buffer of its own, since `out` may be `word` and it may fail half-way.
    std::string stem(size, '\0');
    int length = 0;
    const bool done = stem_into(driver->AppData, word, stem.data(), static_cast<int>(size), &length) == 0;
    return STR_copy(gsv, out, done ? stem.c_str() : word, size);
  }
  const auto find_stem = driver->entries[kStem].as<StemRoutine>();
  const char* stem = nullptr;
  const bool found = find_stem != nullptr && find_stem(driver->AppData, word, &stem) == 0 && stem != nullptr;
  return STR_copy(gsv, out, found ? stem : word, size);
}

}  // namespace zum
