#include "storage/languages/charmap_file.h"

#include "core/base/global_state.h"
#include "core/drivers/driver.h"
#include "core/language/character_map.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "messages/configuration.h"
#include "messages/languages.h"
#include "storage/config/cdb.h"
#include "storage/languages/character_table.h"

namespace zum {
namespace {

enum class Key { kCharmap = 1, kTable };

constexpr CdbKeyword kCharmapKeys[] = {
    CdbKey("table", Key::kTable, kCdbString).repeatable().holding(kCharacterTableKeys),
};
constexpr CdbKeyword kSchema[] = {CdbKey("charmap", Key::kCharmap).holding(kCharmapKeys)};

constexpr std::uint8_t kNoExternalByte = '~';

ByteTable Inverse(const ByteTable& import_table) {
  ByteTable inverse;
  inverse.fill(kNoExternalByte);
  for (std::size_t external = import_table.size(); external-- > 0;)
    inverse[import_table[external]] = static_cast<std::uint8_t>(external);
  return inverse;
}

StatusCode AddMap(GlobalState* gsv, const CdbEntry& table, CharacterMapTables** maps) {
  auto map = MakeHeapPtr<CharacterMapTables>(gsv, gsv->root_heap);
  HeapPtr<char> name(gsv, gsv->root_heap, HEAP_strdup(gsv, gsv->root_heap, table.text()));
  if (!map || !name) return ReportFailure(gsv, msg::kConfigNoMemory);
  ZUM_TRY(ReadCharacterTable(gsv, table, msg::kCharmapTableOverrun, &map->import_table));
  map->export_table = Inverse(map->import_table);

  const DriverEntry entries[] = {{"ImportTable", map->import_table.data()}, {"ExportTable", map->export_table.data()}};
  if (DRVR_register_table(gsv, {name.get(), kCharacterMapKind, entries}) != kOk) {
    return ReportFailure(gsv, msg::kCharmapNotRegistered, name.get());
  }
  map->name = name.release();
  map->next = *maps;
  *maps = map.release();
  return kOk;
}

}  // namespace

StatusCode CMAP_read_charmaps(GlobalState* gsv, const char* path, CharacterMapTables** maps) {
  ScopedCdb file(gsv);
  if (file.load(path, msg::kCharmapFileKind, kSchema, "charmap") != kOk) return kFailed;
  for (const CdbEntry& table : file.record().entries(Key::kTable))
    ZUM_TRY(AddMap(gsv, table, maps));
  return kOk;
}

}  // namespace zum
