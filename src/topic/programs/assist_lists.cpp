/*
 * Finds, opens and keeps the word list files behind the assisted operators, and the partition
 * directory beside which most of them lie by default. What is open is held in one AssistState on
 * the global state, made on demand and dropped by AssistFree. AssistOpen maps an operator to a row
 * of AssistTable and the row to a slot, which OpenList fills on first use from the file that a
 * preference names or from the default one. Defaults beside the directory need AssistOpenPdd to
 * have succeeded first.
 */
#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/values/operator_names.h"
#include "messages/assists.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/files/finder.h"
#include "storage/options/preferences.h"
#include "storage/paths/path.h"
#include "topic/programs/assists.h"

namespace zum {
namespace {

struct ListFile {
  // When this preference has a text, that alone decides the file, and a failure to open it does
  // not lead back to the default.
  const char* preference;
  const char* extension;
  const char* default_name;  ///< Beside the partition directory. The thesaurus is the installation's instead.
};

/// By `AssistList`.
constexpr ListFile kListFiles[AssistState::kListCount] = {
    {"_assist_words", "wld", "words.wld"}, {"_assist_choices", "chd", "choices.chd"},
    {"_assist_typo", "thd", "typo.thd"},   {"_assist_suggest", "thd", "suggest.thd"},
    {"thesaurus", "syd", nullptr},
};
constexpr const char* kOtherThesaurusExtension = "thd";
// As the text of a preference this turns the list off.
constexpr std::string_view kDisabled = "-";

struct AssistRow {
  Operator op;
  AssistList list;
  const char* required_column;
  // The operator's mark in AssistState::warned. With 0 there is nothing to mark, so that warning
  // is repeated.
  std::uint32_t warned_bit;
};

// Word, Case, Stem and Soundex share one list, and so one slot and one open file. A list without
// STEMDEX fails Stem but still serves Word, since AssistOpen checks the column per operator.
constexpr AssistRow AssistTable[] = {
    {Operator::kWord, AssistList::kWords, nullptr, 0},
    {Operator::kCase, AssistList::kWords, "CASEDEX", 0x01},
    {Operator::kStem, AssistList::kWords, "STEMDEX", 0x02},
    {Operator::kSoundex, AssistList::kWords, "SOUNDEX", 0x04},
    {Operator::kSubstring, AssistList::kChoices, nullptr, 0},
    {Operator::kThesaurus, AssistList::kThesaurus, nullptr, 0x08},
    {Operator::kSuggest, AssistList::kSuggest, nullptr, 0x10},
    {Operator::kTypo, AssistList::kTypo, nullptr, 0x20},
};

// Compares the operator code alone, so modifiers make no difference.
const AssistRow* RowOf(TopicOp op) {
  const auto* row = std::find_if(std::begin(AssistTable), std::end(AssistTable),
                                 [op](const AssistRow& r) { return r.op == op.code; });
  return row != std::end(AssistTable) ? row : nullptr;
}

StatusCode EnsureState(GlobalState* gsv) {
  if (gsv->assists == nullptr) gsv->assists = HeapNew<AssistState>(gsv, gsv->root_heap);
  return gsv->assists != nullptr ? kOk : ReportFailure(gsv, msg::kAssistOutOfMemory);
}

StatusCode WithExtension(GlobalState* gsv, const char* name, const char* extension, PathBuffer* path) {
  ZUM_TRY(PathAssign(gsv, name, path));
  return IO_set_extension(gsv, path, extension, OldExtension::kKeep);
}

StatusCode OpenNamedList(GlobalState* gsv, AssistList list, const char* name, ScopedQdb* db) {
  if (name == kDisabled) return kFailed;
  PathBuffer path;
  ZUM_TRY(WithExtension(gsv, name, kListFiles[ToNumber(list)].extension, &path));
  PathBuffer found;
  // The search only tells whether the first extension leads to a file; its result is dropped, and
  // the open below searches again with whichever path was chosen.
  if (list == AssistList::kThesaurus && IO_findfile(gsv, nullptr, path.c_str(), IO_FIND_DATA, &found) != kOk) {
    ZUM_TRY(WithExtension(gsv, name, kOtherThesaurusExtension, &path));
  }
  return db->open(path.c_str(), QdbOpenFlag::kFindData);
}

StatusCode OpenDefaultList(GlobalState* gsv, const ListFile& file, ScopedQdb* db) {
  PathBuffer path;
  // A null default name marks the thesaurus, which is looked for by extension in the installation
  // and needs no partition directory.
  if (file.default_name != nullptr) {
    const QdbHandle* directory = gsv->assists->directory;
    if (directory == nullptr) return kFailed;
    ZUM_TRY(IO_findfile(gsv, QDB_path(gsv, directory), file.default_name, IO_FIND_BESIDE, &path));
  } else if (IO_findfile(gsv, nullptr, file.extension, IO_FIND_HOME, &path) != kOk) {
    ZUM_TRY(IO_findfile(gsv, nullptr, kOtherThesaurusExtension, IO_FIND_HOME, &path));
  }
  return db->open(path.c_str());
}

/// Null on failure.
QdbHandle* OpenList(GlobalState* gsv, AssistList list) {
  const ListFile& file = kListFiles[ToNumber(list)];
  const char* name = PREF_get(gsv, file.preference).text;
  ScopedQdb db(gsv);
  if ((name != nullptr ? OpenNamedList(gsv, list, name, &db) : OpenDefaultList(gsv, file, &db)) != kOk) return nullptr;
  // A thesaurus whose parser record cannot be read counts as missing: the early return lets the
  // scoped handle close the file.
  if (list == AssistList::kThesaurus && AssistReadQparser(gsv, db.get(), &gsv->assists->thesaurus_parser) != kOk) {
    return nullptr;
  }
  return db.release();
}

// The QPARSER value in record 0 of a thesaurus, little-endian: u16 magic, u16 flags, then as the flags say a u32 leaf
// operator, and a configuration: eleven u32 options and the default field, which runs to the end without a NUL.
constexpr std::uint16_t kQparserMagic = 0x1111;
// The flags may be combined: 3 announces the leaf operator first and the configuration after it.
constexpr std::uint16_t kHasConfig = 1;
constexpr std::uint16_t kHasLeafOperator = 2;
constexpr std::int32_t kMaxQparserBytes = 128;

// The order of the reads is the file format: three operators, seven switches, then the signed
// operator argument, 44 bytes in all.
ParserConfig ReadOptions(ByteReader* in) {
  ParserConfig config;
  for (TopicOp* op : {&config.op_defleaf, &config.op_defphrs, &config.op_defcomb})
    *op = TopicOp::from_bits(in->u32());
  for (bool* option : {&config.automatch, &config.autocreate, &config.autowild, &config.autohyphen, &config.autoop,
                       &config.force_case, &config.force_many})
    *option = in->u32() != 0;
  config.force_oparg = in->i32();
  return config;
}

}  // namespace

StatusCode AssistOpenPdd(GlobalState* gsv, const char* path) {
  ZUM_TRY(EnsureState(gsv));
  AssistState& state = *gsv->assists;
  // The old directory goes first, so a failure further down leaves the state with none rather than
  // with the previous one.
  QDB_close(gsv, std::exchange(state.directory, nullptr));
  state.partition_name = kNoField;
  if (path == nullptr) return kOk;

  PathBuffer name;
  ScopedQdb directory(gsv);
  const bool opened =
      WithExtension(gsv, path, "pdd", &name) == kOk && directory.open(name.c_str(), QdbOpenFlag::kFindData) == kOk;
  const FieldId column = opened ? QDBN_find_field(gsv, directory.get(), "_PDD_PARTNAME") : kNoField;
  // Covers both a file that did not open and one without the partition name column; in the second
  // case the scoped handle closes it.
  if (column < 0) return ReportFailure(gsv, msg::kAssistDirectoryNotOpen, path);
  state.directory = directory.release();
  state.partition_name = column;
  return kOk;
}

StatusCode AssistReopenPdd(GlobalState* gsv) {
  if (gsv->assists == nullptr || gsv->assists->directory == nullptr) return kOk;
  // A copy, because AssistOpenPdd closes the handle before it uses the path.
  const std::string path = QDB_path(gsv, gsv->assists->directory);
  return AssistOpenPdd(gsv, path.c_str());
}

StatusCode AssistFree(GlobalState* gsv) {
  AssistState* state = std::exchange(gsv->assists, nullptr);
  if (state == nullptr) return kOk;
  QDB_close(gsv, state->directory);
  for (const AssistState::Slot& slot : state->slots)
    QDB_close(gsv, slot.list);
  // The parser record owns its default field as a separate block, which deleting the state would
  // not release.
  if (const auto& config = state->thesaurus_parser.config) HEAP_free(gsv, gsv->root_heap, config->deffield);
  HeapDelete(gsv, gsv->root_heap, state);
  return kOk;
}

StatusCode AssistOpen(GlobalState* gsv, TopicOp op, QdbHandle** list, FieldId* column) {
  *list = nullptr;
  ZUM_TRY(EnsureState(gsv));
  if (op.code == Operator::kNone) {
    *list = gsv->assists->directory;
    if (column != nullptr) *column = gsv->assists->partition_name;
    return kOk;
  }

  const AssistRow* row = RowOf(op);
  if (row == nullptr) return kFailed;
  AssistState::Slot& slot = gsv->assists->slots[static_cast<std::size_t>(row->list)];
  // The mark is set before the attempt, so a failed open is remembered as well and is not repeated
  // until AssistFree drops the state.
  if (!std::exchange(slot.tried, true)) slot.list = OpenList(gsv, row->list);
  if (slot.list == nullptr) return kFailed;

  const FieldId required = QDBN_find_field(gsv, slot.list, row->required_column);
  if (row->required_column != nullptr && required < 0) return kFailed;
  *list = slot.list;
  // Any result below kNoField is raised to it, so callers see one value for "no column".
  if (column != nullptr) *column = std::max(required, kNoField);
  return kOk;
}

StatusCode AssistReadQparser(GlobalState* gsv, QdbHandle* list, QparserRecord* record) {
  *record = {};
  const FieldId column = QDBN_find_field(gsv, list, "QPARSER");
  if (column < 0 || QDBF_count(gsv, list, column) == 0) return kOk;
  // A longer value is cut to 128 bytes, which shortens the default field at its end.
  const std::int32_t size = std::min(QDBF_size(gsv, list, column, 0), kMaxQparserBytes);
  if (size <= 0) return size == 0 ? kOk : kFailed;
  std::array<std::uint8_t, kMaxQparserBytes> bytes{};
  ZUM_TRY(QDBF_read(gsv, list, column, 0, bytes.data(), size));

  ByteReader in({bytes.data(), static_cast<std::size_t>(size)});
  const std::uint16_t magic = in.u16();
  const std::uint16_t flags = in.u16();
  // Filled apart from the caller's record, which therefore stays empty on every failure.
  QparserRecord read;
  if ((flags & kHasLeafOperator) != 0) read.leaf_op = TopicOp::from_bits(in.u32());
  if ((flags & kHasConfig) != 0) read.config = ReadOptions(&in);
  // Checked once after all reads, so a wrong magic and a failed read end in the same report. With
  // both flags the fixed part takes 4 + 4 + 44 = 52 bytes; a value of 60 bytes leaves 8 for the
  // default field.
  if (magic != kQparserMagic || !in.ok()) return ReportFailure(gsv, msg::kAssistBadParserRecord, QDB_path(gsv, list));

  const auto field = in.bytes(in.remaining());
  // A leading NUL means that no default field is given. Otherwise the length is passed along, as
  // the bytes have no terminator.
  if (read.config && !field.empty() && field.front() != 0) {
    read.config->deffield =
        HEAP_strdup(gsv, gsv->root_heap, {reinterpret_cast<const char*>(field.data()), field.size()});
    if (read.config->deffield == nullptr) return ReportFailure(gsv, msg::kAssistOutOfMemory);
  }
  *record = read;
  return kOk;
}

// Opens the list if need be. EvprogStamp drops the low five bits of the result, so stamps 64 and
// 95 both become 2 in a node. A failed read looks the same as a list without a stamp.
std::int32_t AssistStamp(GlobalState* gsv, TopicOp op) {
  QdbHandle* list = nullptr;
  if (AssistOpen(gsv, op, &list) != kOk) return kNoAssistStamp;
  const FieldId column = QDBN_find_field(gsv, list, "THDSTAMP");
  if (column < 0 || QDBF_count(gsv, list, column) <= 0) return kNoAssistStamp;
  std::int32_t stamp = 0;
  return QDBF_get_int(gsv, list, column, 0, &stamp) == kOk ? stamp : kNoAssistStamp;
}

bool AssistWarnOnce(GlobalState* gsv, TopicOp op) {
  if (const AssistRow* row = RowOf(op); row != nullptr && EnsureState(gsv) == kOk) {
    // The first warning for Stem sets 0x02, and the next call finds it and returns false. An
    // operator without a row, or a state that cannot be made, skips this memory and warns anyway.
    if ((gsv->assists->warned & row->warned_bit) != 0) return false;
    gsv->assists->warned |= row->warned_bit;
  }
  MSG_report(gsv, MessageLevel::kWarning, msg::kAssistListMissing, TpopToStr(gsv, op.code));
  return true;
}

}  // namespace zum
