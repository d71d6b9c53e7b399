#include "storage/languages/language_file.h"

#include <utility>

#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/runtime/services.h"
#include "messages/languages.h"
#include "storage/config/cdb.h"
#include "storage/languages/character_table.h"
#include "storage/languages/charmap_file.h"
#include "storage/languages/stem_table.h"

namespace zum {
namespace {

enum class Key { kLanguage = 1, kTable = 2, kStemmer = 4, kDecimal = 5, kStemTable = 10 };
enum class TableName { kCtype = 1, kToUpper, kToLower, kSortMap, kSortOrder };

constexpr CdbEnumRow kTableNames[] = {{TableName::kCtype, "CTYPE"},
                                      {TableName::kToUpper, "TOUPPER"},
                                      {TableName::kToLower, "TOLOWER"},
                                      {TableName::kSortMap, "SORTMAP"},
                                      {TableName::kSortOrder, "SORTORDER"}};
constexpr CdbEnumRow kDecimalCharacters[] = {{'.', "."}, {',', ","}};

constexpr CdbKeyword kLanguageKeys[] = {
    CdbKey("table", Key::kTable, CdbEnum(kTableNames)).repeatable().holding(kCharacterTableKeys),
    CdbKey("stemmer", Key::kStemmer, kCdbString),
    CdbKey("decimal", Key::kDecimal, CdbEnum(kDecimalCharacters)),
    CdbKey("stemtable", Key::kStemTable).holding(kStemTableKeys),
};
constexpr CdbKeyword kSchema[] = {CdbKey("language", Key::kLanguage).holding(kLanguageKeys)};

// `order` lists bytes up to its first 0; those that it leaves out follow by their codes.
StatusCode WeighInOrder(GlobalState* gsv, const ByteTable& order, ByteTable* out) {
  ByteTable weights{};
  std::uint8_t last_weight = 0;
  for (const std::uint8_t byte : order) {
    if (byte == 0) break;
    if (weights[byte] != 0) return ReportFailure(gsv, msg::kSortOrderRepeats, byte);
    weights[byte] = ++last_weight;
  }
  for (std::size_t byte = 1; byte < weights.size(); ++byte) {
    if (weights[byte] == 0) weights[byte] = ++last_weight;
  }
  *out = weights;
  return kOk;
}

StatusCode ReadTable(GlobalState* gsv, const CdbEntry& table, LanguageTables* tables) {
  ByteTable image;
  ZUM_TRY(ReadCharacterTable(gsv, table, msg::kLanguageTableOverrun, &image));
  switch (table.choice<TableName>()) {
    case TableName::kCtype:
      tables->ctype = image;
      break;
    case TableName::kToUpper:
      tables->to_upper = image;
      break;
    case TableName::kToLower:
      tables->to_lower = image;
      break;
    case TableName::kSortMap:
      tables->sort = image;
      break;
    case TableName::kSortOrder:
      return WeighInOrder(gsv, image, &tables->sort);
  }
  return kOk;
}

StatusCode ReadStemming(GlobalState* gsv, const CdbEntry& language, LngRecord* record) {
  if (const char* stemmer = language.text_of(Key::kStemmer)) {
    record->stemmer_specification = HEAP_strdup(gsv, gsv->root_heap, stemmer);
    return record->stemmer_specification != nullptr ? kOk : ReportFailure(gsv, msg::kOutOfMemory);
  }
  const CdbEntry* rules = language.first(Key::kStemTable);
  return rules != nullptr ? CHR_read_stemtable(gsv, *rules, &record->stem_rules) : kOk;
}

StatusCode ReadLanguage(GlobalState* gsv, const char* path, LanguageTables* tables, LngRecord* record) {
  ScopedCdb file(gsv);
  ZUM_TRY(file.load(path, msg::kLanguageFileKind, kSchema, "language"));
  const CdbEntry& language = file.record();
  record->decimal = static_cast<char>(language.number_of(Key::kDecimal, record->decimal));
  ZUM_TRY(ReadStemming(gsv, language, record));
  for (const CdbEntry& table : language.entries(Key::kTable))
    ZUM_TRY(ReadTable(gsv, table, tables));
  return kOk;
}

constexpr TextServices kServices = {.read_charmaps = CMAP_read_charmaps,
                                    .read_language = CHR_read_language,
                                    .free_language = CHR_free_language,
                                    .stem_by_rules = CHR_stem_rules};

}  // namespace

StatusCode CHR_read_language(GlobalState* gsv, const char* path, LanguageTables* tables, LngRecord* record) {
  if (ReadLanguage(gsv, path, tables, record) == kOk) return kOk;
  CHR_free_language(gsv, record);
  return ReportFailure(gsv, msg::kLanguageFileUnreadable, path);
}

void CHR_free_language(GlobalState* gsv, LngRecord* record) {
  HEAP_free(gsv, gsv->root_heap, std::exchange(record->stemmer_specification, nullptr));
  StemTableFree(gsv, std::exchange(record->stem_rules, nullptr));
}

const TextServices* LanguageFileServices() { return &kServices; }

}  // namespace zum
