// The gateway of a knowledge base that is a thesaurus: each of its words is a topic, whose query is the word's
// expansion. It cannot be changed through the gateway.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "collection/gateways/builtin_gateways.h"
#include "collection/gateways/kb_tables.h"
#include "collection/gateways/methods.h"
#include "collection/handles/knowledge_base_handle.h"
#include "core/runtime/heap.h"
#include "core/runtime/heap_ptr.h"
#include "core/values/wildcard.h"
#include "engine/words/expansion.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"
#include "topic/model/topic_state.h"
#include "topic/programs/assists.h"
#include "topic/query/query.h"
#include "topic/text/topic_text.h"
#include "zum/knowledge.h"

namespace zum {
namespace {

constexpr std::uint16_t kExpansionWidth = 4096;
// Limits both a word read from the database and the printed form of an expansion.
constexpr std::size_t kMaxText = 4096;
constexpr std::size_t kDefaultBrowseCount = 128;

// Serves as the session and as its table at once: `PtlThesTableNew` hands out the session's own
// pointer, so there is nothing to free for a table, and a table must not be used after its session
// has ended.
struct Thesaurus {
  QdbHandle* db = nullptr;
  // Stays `kNoField` until a table is opened, and the lookups and reads of words need it.
  FieldId words = kNoField;
  ParserConfig config;
};

Thesaurus* ThesaurusOf(void* word) { return static_cast<Thesaurus*>(word); }

// Also ends a session whose opening failed halfway. `PtlThesReadParser` fails only before it sets
// the configuration, so `config` still has its defaults then.
void CloseThesaurus(GlobalState* gsv, Thesaurus* thesaurus) {
  QDB_close(gsv, thesaurus->db);
  // The string came with the configuration that was read from the database, and the thesaurus owns
  // it from then on.
  if (thesaurus->config.deffield != nullptr) HEAP_free(gsv, gsv->root_heap, thesaurus->config.deffield);
  HeapDelete(gsv, gsv->root_heap, thesaurus);
}

// Without a configuration of its own, a thesaurus's words are stemmed, adjacent ones make a phrase, and lists Any.
StatusCode PtlThesReadParser(GlobalState* gsv, Thesaurus* thesaurus) {
  QparserRecord record;
  ZUM_TRY(AssistReadQparser(gsv, thesaurus->db, &record));
  if (record.config.has_value()) {
    thesaurus->config = *record.config;
  } else {
    thesaurus->config.op_defleaf = Operator::kStem;
    thesaurus->config.op_defphrs = Operator::kPhrase;
    thesaurus->config.op_defcomb = Operator::kAny;
  }
  // Holds for both branches: even a thesaurus that brings its own configuration has this switched
  // off.
  thesaurus->config.bare_boolean = false;
  return kOk;
}

// May give `kQdbNotFound`.
StatusCode FindWord(GlobalState* gsv, const Thesaurus& thesaurus, const char* word, RecNo* record) {
  // The lookup demands a place for the position, which is of no use here. Browsing needs it, and
  // therefore calls `QDB_find_value` itself.
  std::int32_t position = 0;
  return QDB_find_value(gsv, thesaurus.db, thesaurus.words, word, &position, record);
}

// Gives the word up to its first NUL, and at most 4095 bytes of it.
StatusCode ReadWord(GlobalState* gsv, const Thesaurus& thesaurus, RecNo record, std::string* out) {
  char* bytes = nullptr;
  std::int32_t length = 0;
  ZUM_TRY(QDBF_read_alloc_huge(gsv, thesaurus.db, thesaurus.words, record, &bytes, &length));
  // Frees the bytes on return, which is why the text is copied into `out` and not handed on as a
  // view.
  const HeapPtr<char> owner(gsv, gsv->root_heap, bytes);
  // A negative length would become a huge size when converted, so it counts as zero.
  const std::string_view text(bytes, static_cast<std::size_t>(std::max(length, 0)));
  // Without a NUL, `find` gives the largest size and the limit wins: a word of 3 bytes is asked
  // for 4095 and `substr` stops at 3, while one of 5000 bytes is cut to 4095.
  out->assign(text.substr(0, std::min(text.find('\0'), kMaxText - 1)));
  return kOk;
}

// The word's expansion as the query text that it stands for; none when it has none.
StatusCode ExpansionOf(GlobalState* gsv, const Thesaurus& thesaurus, const char* word,
                       std::optional<std::string>* out) {
  // The expansion is parsed into a topic with the thesaurus's configuration and then printed, so
  // the result is the query as the parser understood it, not the text as it was put together.
  out->reset();
  std::string text;
  ZUM_TRY(AssistExpansionText(gsv, Operator::kThesaurus, word, thesaurus.db, &text));
  if (text.empty()) return kOk;
  TopicId topic = kNoTopic;
  ZUM_TRY(TopParseQuery(gsv, TopDefaultSet(gsv), &topic, text.c_str(), nullptr, thesaurus.config));
  std::string printed;
  const StatusCode status = TvalToStr(gsv, topic, &printed, kMaxText, nullptr, true);
  // Freed before the status is looked at, so that a failed printing does not leak the topic.
  TopFreeQuery(gsv, topic);
  if (status != kOk) return kFailed;
  out->emplace(std::move(printed));
  return kOk;
}

std::int16_t PtlThesSessionNew(void* app_data, void** session, const PtlSessionNewArgs* args) {
  GlobalState* gsv = StateOfGateway(app_data);
  *session = nullptr;
  const KbSource* source = KbSourceOfOwner(args->owner);
  if (source == nullptr) return kFailed;
  auto* thesaurus = HeapNew<Thesaurus>(gsv, gsv->root_heap);
  if (thesaurus == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  // Either failure closes what has been built so far and leaves `*session` null. The parser's
  // configuration is read from the database, so the order matters.
  if (QDB_open(gsv, &thesaurus->db, source->path.c_str(), QdbOpenFlag::kFindData) != kOk ||
      PtlThesReadParser(gsv, thesaurus) != kOk) {
    CloseThesaurus(gsv, thesaurus);
    return kFailed;
  }
  *session = thesaurus;
  // A successful answer that also tells the caller not to expect updates; the method table below
  // has none for update or delete.
  return ZUM_OPENED_READ_ONLY;
}

std::int16_t PtlThesSessionFree(void* app_data, void* session) {
  CloseThesaurus(StateOfGateway(app_data), ThesaurusOf(session));
  return kOk;
}

std::int16_t PtlThesTableNew(void* app_data, void* session, void** table, const PtlTableNewArgs* args) {
  GlobalState* gsv = StateOfGateway(app_data);
  Thesaurus* thesaurus = ThesaurusOf(session);
  *table = thesaurus;
  if (!KbTableNameFits(gsv, args->name, KbTableName::kOptional)) return kFailed;
  // The field is looked up again for each table but stored in the shared session. A database
  // without it cannot be served, and the table is refused.
  thesaurus->words = QDBN_field_id(gsv, thesaurus->db, "WORD");
  return thesaurus->words >= 0 ? kOk : kFailed;
}

std::int16_t PtlThesTableGetInfo(void* app_data, void* /*table*/, const PtlTableInfoArgs* args, PtlTableInfo** out) {
  return KbTableInfoNew(StateOfGateway(app_data), kExpansionWidth, *args, out);
}

std::int16_t PtlThesTableGetInfoFree(void* app_data, void* /*table*/, PtlTableInfo* info) {
  return KbTableInfoFree(StateOfGateway(app_data), info);
}

std::int16_t PtlThesTableRead(void* app_data, void* table, const PtlTableReadArgs* args, PtlTableReadResult** out) {
  GlobalState* gsv = StateOfGateway(app_data);
  const Thesaurus& thesaurus = *ThesaurusOf(table);
  // A read without keys is a failure, not an empty result.
  if (args->key_count == 0) return kFailed;
  KbTableValues values(gsv, *args);
  for (std::uint32_t row = 0; row < args->key_count; ++row) {
    const char* key = args->keys[row];
    RecNo record = 0;
    const StatusCode found = FindWord(gsv, thesaurus, key, &record);
    // Only a negative status stops the read. `kQdbNotFound` is let through, and the word's row is
    // then made of missing values.
    if (found < kOk) return kFailed;
    for (std::uint16_t column = 0; column < args->field_count; ++column) {
      std::optional<std::string> value;
      const KbField field = KbFieldOf(gsv, args->fields[column]);
      // The name comes from the database, so it is the stored word and not the key as the caller
      // wrote it.
      if (found == kOk && field == KbField::kName) ZUM_TRY(ReadWord(gsv, thesaurus, record, &value.emplace()));
      if (found == kOk && field == KbField::kExpansion) ZUM_TRY(ExpansionOf(gsv, thesaurus, key, &value));
      // Added for each column, even without a value, to keep the grid complete: with 2 keys and 2
      // fields, where the second key is unknown, 4 values are added and the last 2 are missing. A
      // field that is neither name nor expansion is likewise a missing value here, not a failure.
      ZUM_TRY(values.add(value));
    }
  }
  return values.give(out);
}

std::int16_t PtlThesTableReadFree(void* app_data, void* /*table*/, PtlTableReadResult* result) {
  return KbTableValuesFree(StateOfGateway(app_data), result);
}

std::int16_t PtlThesTableExist(void* app_data, void* table, const PtlTableExistArgs* args) {
  GlobalState* gsv = StateOfGateway(app_data);
  for (std::uint32_t i = 0; i < args->key_count; ++i) {
    RecNo record = 0;
    const StatusCode found = FindWord(gsv, *ThesaurusOf(table), args->keys[i], &record);
    if (found < kOk) return kFailed;
    // An unknown word is a plain 0. Only a failed lookup ends the loop, and the bytes of the keys
    // after it are then left unwritten.
    args->exists[i] = found == kOk ? 1 : 0;
  }
  return kOk;
}

// A thesaurus knows no topics above others, nor queries that hold a pattern.
std::int16_t PtlThesTableFind(void* app_data, void* /*table*/, const PtlTableFindArgs* args, PtlTableFindResult** out) {
  // The two modes named here succeed with an empty list, so a caller can search several knowledge
  // bases alike; any other mode, or no pattern, is refused.
  if (args->pattern == nullptr || (args->mode != ZUM_FIND_CONTAINING && args->mode != ZUM_FIND_PARENTS)) {
    return kFailed;
  }
  return KbFoundNames(StateOfGateway(app_data)).give(out);
}

std::int16_t PtlThesTableFindFree(void* app_data, void* /*table*/, PtlTableFindResult* result) {
  return KbFoundNamesFree(StateOfGateway(app_data), result);
}

StatusCode ReadWords(GlobalState* gsv, const Thesaurus& thesaurus, std::span<const RecNo> records,
                     std::vector<std::string>* out) {
  out->resize(records.size());
  for (std::size_t i = 0; i < records.size(); ++i)
    ZUM_TRY(ReadWord(gsv, thesaurus, records[i], &(*out)[i]));
  return kOk;
}

// `ZUM_YES` makes the anchor a pattern even if it holds no wildcard, `ZUM_DEFAULT` lets the
// anchor's own text decide, and with any other setting it is a plain word.
bool IsPatternBrowse(const PtlTableBrowseArgs& args) {
  if (args.anchor == nullptr) return false;
  return args.by_pattern == ZUM_YES ||
         (args.by_pattern == ZUM_DEFAULT && WILD_check(args.anchor) == PatternKind::kPattern);
}

std::int16_t BrowsePattern(GlobalState* gsv, const Thesaurus& thesaurus, const PtlTableBrowseArgs& args,
                           std::size_t total, PtlTableBrowseResult** out) {
  FwRowList* rows = nullptr;
  ZUM_TRY(DylWordGroup(gsv, thesaurus.db, thesaurus.words, args.anchor, nullptr, &rows, Operator::kWildcard));
  const HeapPtr<FwRowList> owner(gsv, gsv->root_heap, rows);
  if (rows == nullptr || rows->rows().empty()) return kKbNothingToShow;
  // A request for 0 names means the default. With 1000 words and 300 matches it gives 128 names; a
  // request for 200 with only 50 matches gives all 50, because of the second limit below.
  const std::size_t wanted = std::min<std::size_t>(args.wanted != 0 ? args.wanted : kDefaultBrowseCount, total);
  const std::span<const RecNo> chosen = rows->rows().first(std::min(wanted, rows->rows().size()));
  std::vector<std::string> names;
  ZUM_TRY(ReadWords(gsv, thesaurus, chosen, &names));
  // The matches need not be neighbours in the list, so the window only counts them from 0, and -1
  // says that no name in it is the anchor.
  const KbWindow window = {.first = 0, .count = names.size(), .anchor_index = -1};
  // Position and share are overwritten afterwards, since a place in the whole list means nothing
  // for scattered matches. This relies on `*out` being set, hence the return on failure first.
  ZUM_TRY(KbBrowseResultNew(gsv, args, total, window, names, ZUM_YES, out));
  (*out)->position = 0;
  (*out)->share = kKbPerMille;
  return kOk;
}

std::int16_t PtlThesTableBrowse(void* app_data, void* table, const PtlTableBrowseArgs* args,
                                PtlTableBrowseResult** out) {
  GlobalState* gsv = StateOfGateway(app_data);
  const Thesaurus& thesaurus = *ThesaurusOf(table);
  *out = nullptr;
  const std::int32_t count = QDBF_count(gsv, thesaurus.db, thesaurus.words);
  if (count <= 0) return kKbNothingToShow;
  const auto total = static_cast<std::size_t>(count);
  if (IsPatternBrowse(*args)) return BrowsePattern(gsv, thesaurus, *args, total, out);

  std::optional<std::size_t> anchor;
  std::size_t position = KbPerMillePosition(*args, total);
  if (args->anchor != nullptr) {
    RecNo record = 0;
    std::int32_t before = 0;
    const StatusCode found = QDB_find_value(gsv, thesaurus.db, thesaurus.words, args->anchor, &before, &record);
    if (found < kOk) return kFailed;
    // A word that is found has its record number as its position. Otherwise the list is entered
    // just after `before`: 6 gives 7, and -1 gives 0, the start.
    position = found == kOk ? static_cast<std::size_t>(record) : static_cast<std::size_t>(std::max(before + 1, 0));
    // Set only for an exact match, so that the window can tell a real anchor from a mere starting
    // place.
    if (found == kOk) anchor = position;
  }
  // For an anchor behind the last word, `before + 1` reaches `total`, and the position is held to
  // that limit.
  const std::optional<KbWindow> window =
      KbWindowOf(*args, total, anchor, std::min(position, total), kDefaultBrowseCount);
  if (!window.has_value()) return kKbNothingToShow;
  // Positions in the list and record numbers are the same thing here, so the window turns into
  // records by counting up from its first: first 7 and count 3 read records 7, 8 and 9.
  std::vector<RecNo> records(window->count);
  for (std::size_t i = 0; i < records.size(); ++i)
    records[i] = static_cast<RecNo>(window->first + i);
  std::vector<std::string> names;
  ZUM_TRY(ReadWords(gsv, thesaurus, records, &names));
  // Names beyond the count that `PtlBrowseFill` gives are dropped from the end.
  names.resize(PtlBrowseFill(names));
  return KbBrowseResultNew(gsv, *args, total, *window, names, ZUM_NO, out);
}

std::int16_t PtlThesTableBrowseFree(void* app_data, void* /*table*/, PtlTableBrowseResult* result) {
  return KbBrowseResultFree(StateOfGateway(app_data), result);
}

}  // namespace

// The entries are static, so they outlast the call. There is no entry for freeing a table, as it
// is the session itself.
DriverTable ThesaurusGateway() {
  static const DriverEntry kEntries[] = {
      method::kSessionNew.is(PtlThesSessionNew),
      method::kSessionFree.is(PtlThesSessionFree),
      method::kTableNew.is(PtlThesTableNew),
      method::kTableGetInfo.is(PtlThesTableGetInfo),
      method::kTableGetInfoFree.is(PtlThesTableGetInfoFree),
      method::kTableRead.is(PtlThesTableRead),
      method::kTableReadFree.is(PtlThesTableReadFree),
      method::kTableExist.is(PtlThesTableExist),
      method::kTableFind.is(PtlThesTableFind),
      method::kTableFindFree.is(PtlThesTableFindFree),
      method::kTableBrowse.is(PtlThesTableBrowse),
      method::kTableBrowseFree.is(PtlThesTableBrowseFree),
  };
  return {ZUM_KB_THESAURUS_GATEWAY, kGatewayKind, kEntries};
}

}  // namespace zum
