/*
 * Reads a gateway's configuration file into the settings of a session. The constant tables
 * describe the grammar from the innermost block outwards, and the last of them, the schema, is
 * what the loader is given. PtlCdbRead then looks entries up by their Key and copies each string
 * to the session's heap, because the loaded file lasts only as long as the call. The session's
 * heap must therefore exist before the call.
 */
#include "collection/gateways/configuration.h"

#include "collection/handles/handle.h"
#include "core/runtime/heap.h"
#include "messages/gateways.h"
#include "storage/config/cdb.h"
#include "text/documents/document_table.h"

namespace zum {
namespace {

// Keywords under `kUnused` are accepted in the file, but nothing here reads them.
enum class Key {
  kGateway = 1,
  kName,
  kRepository,
  kUser,
  kConfiguration,
  kCharacterMap,
  kTable,
  kKeyField,
  kTableName,
  kCopy,
  kUnused,
};

// A keyword with one string as its value, which may stand only once in its block.
constexpr CdbKeyword Text(const char* name, Key key) { return CdbKey(name, key, kCdbString).unique(); }

constexpr CdbEnumRow kTables[] = {{0, kDocumentsTable}};
constexpr CdbKeyword kCacheKeys[] = {CdbKey("field", Key::kUnused, kCdbString, kCdbInt).repeatable()};
constexpr CdbKeyword kStreamKeys[] = {Text("key", Key::kUnused), Text("field_list", Key::kUnused),
                                      Text("order", Key::kUnused)};
constexpr CdbKeyword kTableKeys[] = {
    Text("gwkey", Key::kKeyField),
    Text("gwtable", Key::kTableName),
    Text("stream", Key::kUnused).holding(kStreamKeys),
    CdbKey("copy", Key::kCopy, kCdbString, kCdbString).repeatable(),
};
constexpr CdbKeyword kGatewayKeys[] = {
    Text("dda", Key::kName),
    Text("repository", Key::kRepository),
    Text("user", Key::kUser),
    Text("configuration", Key::kConfiguration),
    Text("charmap", Key::kCharacterMap),
    CdbKey("cache", Key::kUnused).unique().holding(kCacheKeys),
    CdbKey("copy", Key::kCopy, kCdbString, kCdbString).repeatable(),
    CdbKey("table", Key::kTable, CdbEnum(kTables)).unique().holding(kTableKeys),
};
constexpr CdbKeyword kSchema[] = {CdbKey("gateway", Key::kGateway).holding(kGatewayKeys)};

}  // namespace

// After a failure some settings may be filled already; they lie on the session's heap and go when
// that is destroyed.
StatusCode PtlCdbRead(GlobalState* gsv, PtlSession* session, const char* path) {
  ScopedCdb file(gsv);
  if (file.load(path, msg::kGatewayFileKind, kSchema, "gateway") != kOk) return kFailed;

  // Gathers the outcome of all the copies, so that one test at the end does for them. An absent
  // setting stays null and is no failure; only a copy that could not be made is.
  bool complete = true;
  const auto keep = [&](const char* text) -> const char* {
    if (text == nullptr) return nullptr;
    const char* copy = HEAP_strdup(gsv, session->heap, text);
    complete = complete && copy != nullptr;
    return copy;
  };
  const CdbEntry& gateway = file.record();
  session->gateway_name = keep(gateway.text_of(Key::kName));
  session->repository = keep(gateway.text_of(Key::kRepository));
  session->user = keep(gateway.text_of(Key::kUser));
  session->configuration = keep(gateway.text_of(Key::kConfiguration));
  session->character_map_name = keep(gateway.text_of(Key::kCharacterMap));

  // Without a table block the names stay null and `copies` stays empty. With one, a name that it
  // leaves out gets its default.
  if (const CdbEntry* table = gateway.first(Key::kTable)) {
    session->table_name = keep(table->text_of(Key::kTableName, kDocumentsTable));
    session->key_field = keep(table->text_of(Key::kKeyField, kTextField));
    auto left = static_cast<std::size_t>(CDB_count(table, Key::kCopy));
    auto* copies = HeapNewArray<PtlCopyPair>(gsv, session->heap, left);
    if (copies == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
    session->copies = {copies, left};
    // Filled from the back, so that the last pair in the file comes first: three pairs go to
    // places 2, 1 and 0. The count must equal the number of entries, or `left` would run below
    // zero. A line `copy: "Subject" "TITLE"` gives the source "Subject" and the target "TITLE".
    for (const CdbEntry& copy : table->entries(Key::kCopy))
      copies[--left] = {keep(copy.text(1)), keep(copy.text(2))};
  }
  return complete ? kOk : FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
}

}  // namespace zum
