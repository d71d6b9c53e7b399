/*
 * Builds the answers of a knowledge-base gateway's table calls and frees them again. Read, find
 * and browse answers each sit in a private heap with the strings they point to, and the heap's
 * address is kept behind the public record, so the matching free routine destroys one heap instead
 * of walking the record. Two collectors take values through add and turn them into a record
 * through give; the browse helpers work out a position, a window and how many names fit. The table
 * description differs: it is one block in the root heap.
 */
#include "collection/gateways/kb_tables.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "collection/handles/handle.h"
#include "collection/handles/records.h"
#include "collection/handles/root.h"
#include "collection/parsers/parser.h"
#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "core/runtime/heap_ptr.h"
#include "topic/query/query_text.h"

namespace zum {
namespace {

constexpr char kTableName[] = "KB";
constexpr std::uint16_t kNameWidth = 256;

// A record of the gateway's with the heap that holds it.
template <typename Record>
struct Owned : Record {
  // The free routines get only the record's address and cast it down to reach this, so they may be
  // given only records made here as Owned.
  Heap* heap;
};

// A copy of any length, which `HEAP_strdup` does not make.
const char* CopyText(GlobalState* gsv, Heap* heap, std::string_view text) {
  // Nothing here writes the last byte: the terminator relies on HeapNewArray handing out zeroed
  // memory.
  auto* copy = HeapNewArray<char>(gsv, heap, text.size() + 1);
  if (copy != nullptr) std::memcpy(copy, text.data(), text.size());
  return copy;
}

// A null heap counts as done, which the destructor of KbTableValues meets after give has moved the
// heap away.
StatusCode DestroyOwner(GlobalState* gsv, Heap* heap) { return heap != nullptr ? HEAP_destroy(gsv, heap) : kOk; }

}  // namespace

bool KbTableNameFits(GlobalState* gsv, const char* name, KbTableName need) {
  if (name == nullptr) return need == KbTableName::kOptional;
  return EqualIgnoringCase(gsv, name, kTableName);
}

KbField KbFieldOf(GlobalState* gsv, const char* name) {
  if (name == nullptr) return KbField::kOther;
  if (EqualIgnoringCase(gsv, name, "NAME")) return KbField::kName;
  if (EqualIgnoringCase(gsv, name, "EXPANSION")) return KbField::kExpansion;
  return KbField::kOther;
}

StatusCode KbTableInfoNew(GlobalState* gsv, std::uint16_t expansion_width, const PtlTableInfoArgs& args,
                          PtlTableInfo** out) {
  // The record comes first so that its address is that of the whole block, and KbTableInfoFree can
  // free everything through it. The descriptors lie behind it because the record points into them.
  struct Info {
    PtlTableInfo record;
    PtlFieldDesc name;
    PtlFieldDesc expansion;
    std::array<const PtlFieldDesc*, 2> fields;
  };
  auto* info = HeapNew<Info>(gsv, gsv->root_heap);
  if (info == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  info->record = SizedRecord<PtlTableInfo>();
  info->name = {.name = "NAME", .width = kNameWidth, .type = ZUM_GATEWAY_TEXT};
  info->expansion = {.name = "EXPANSION", .width = expansion_width, .type = ZUM_GATEWAY_TEXT};
  info->fields = {&info->name, &info->expansion};
  if (args.fields_wanted == ZUM_YES) {
    info->record.field_count = 2;
    info->record.fields = info->fields.data();
  }
  *out = &info->record;
  return kOk;
}

StatusCode KbTableInfoFree(GlobalState* gsv, PtlTableInfo* info) {
  if (info == nullptr) return kOk;
  if (info->size != sizeof(PtlTableInfo)) return ZUM_ERROR_BAD_RECORD;
  return HEAP_free(gsv, gsv->root_heap, info);
}

// A failure to get memory is not reported here: it leaves values_ null, which add and give test.
KbTableValues::KbTableValues(GlobalState* gsv, const PtlTableReadArgs& args)
    : gsv_(gsv),
      heap_(HEAP_create(gsv, 1, 1, "PtlKbRead")),
      count_(std::size_t{args.key_count} * args.field_count),
      rows_(args.key_count),
      fields_(args.field_count) {
  if (heap_ != nullptr) values_ = HeapNewArray<const char*>(gsv, heap_, count_);
}

KbTableValues::~KbTableValues() { DestroyOwner(gsv_, heap_); }

// Appends at filled_, so callers finish the fields of one key before the next: with 2 keys and 2
// fields, the third call sets row 1, field 0. An absent value writes nothing and relies on the
// array starting out zeroed.
StatusCode KbTableValues::add(std::optional<std::string_view> value) {
  if (values_ == nullptr || filled_ >= count_) return FailWith(gsv_, ZUM_ERROR_OUT_OF_MEMORY);
  if (value.has_value()) {
    values_[filled_] = CopyText(gsv_, heap_, *value);
    if (values_[filled_] == nullptr) return FailWith(gsv_, ZUM_ERROR_OUT_OF_MEMORY);
  }
  ++filled_;
  return kOk;
}

StatusCode KbTableValues::give(PtlTableReadResult** out) {
  *out = nullptr;
  // The record's row count has 16 bits, so more than 65535 keys are refused, as is a record with
  // values still to come.
  if (values_ == nullptr || filled_ != count_ || rows_ > UINT16_MAX) return kFailed;
  auto* result = HeapNew<Owned<PtlTableReadResult>>(gsv_, heap_);
  if (result == nullptr) return FailWith(gsv_, ZUM_ERROR_OUT_OF_MEMORY);
  static_cast<PtlTableReadResult&>(*result) = SizedRecord<PtlTableReadResult>();
  result->row_count = static_cast<std::uint16_t>(rows_);
  result->field_count = fields_;
  result->values = values_;
  // From here the record owns the heap and the destructor finds null, so give has to be the last
  // call on the object.
  result->heap = std::exchange(heap_, nullptr);
  *out = result;
  return kOk;
}

StatusCode KbTableValuesFree(GlobalState* gsv, PtlTableReadResult* result) {
  return result != nullptr ? DestroyOwner(gsv, static_cast<Owned<PtlTableReadResult>*>(result)->heap) : kOk;
}

void KbFoundNames::add(std::string_view name, std::uint16_t maximum) {
  ++found_;
  if (names_.size() < maximum) names_.emplace_back(name);
}

StatusCode KbFoundNames::give(PtlTableFindResult** out) const {
  *out = nullptr;
  // An early return below leaves the heap with the ScopedHeap, so a half-built record goes with
  // it; release hands it to the result.
  ScopedHeap heap(gsv_, "PtlKbFind", 1, 1);
  auto* result = heap ? HeapNew<Owned<PtlTableFindResult>>(gsv_, heap.get()) : nullptr;
  auto* names = result != nullptr ? HeapNewArray<const char*>(gsv_, heap.get(), names_.size()) : nullptr;
  if (names == nullptr) return FailWith(gsv_, ZUM_ERROR_OUT_OF_MEMORY);
  for (std::size_t i = 0; i < names_.size(); ++i) {
    names[i] = CopyText(gsv_, heap.get(), names_[i]);
    if (names[i] == nullptr) return FailWith(gsv_, ZUM_ERROR_OUT_OF_MEMORY);
  }
  static_cast<PtlTableFindResult&>(*result) = SizedRecord<PtlTableFindResult>();
  result->found = found_;
  result->name_count = static_cast<std::int32_t>(names_.size());
  result->names = names;
  result->heap = heap.release();
  *out = result;
  return kOk;
}

StatusCode KbFoundNamesFree(GlobalState* gsv, PtlTableFindResult* result) {
  return result != nullptr ? DestroyOwner(gsv, static_cast<Owned<PtlTableFindResult>*>(result)->heap) : kOk;
}

// Counts each name with its terminator and keeps two bytes spare. For 100 names of 99 characters
// the block is 1600 bytes; the sixteenth name brings used to 1600, 1602 is too much, and 14 is
// returned. An overflow at either of the first two names gives 0.
std::size_t PtlBrowseFill(std::span<const std::string> names) {
  constexpr std::size_t kBytesPerName = 16;
  constexpr std::size_t kLeastBlock = 1024;
  constexpr std::size_t kMostBlock = 8192;
  const std::size_t block = std::clamp<std::size_t>(names.size() * kBytesPerName, kLeastBlock, kMostBlock);
  std::size_t used = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    used += names[i].size() + 1;
    if (used + 2 > block) return i > 0 ? i - 1 : 0;
  }
  return names.size();
}

// Position 250 of 80 names gives 20. A negative position becomes 0 and one above 1000 becomes
// total, which is one past the last name; KbWindowOf moves such a window back.
std::size_t KbPerMillePosition(const PtlTableBrowseArgs& args, std::size_t total) {
  const std::int64_t position = std::int64_t{args.position} * static_cast<std::int64_t>(total) / kKbPerMille;
  return static_cast<std::size_t>(std::clamp<std::int64_t>(position, 0, static_cast<std::int64_t>(total)));
}

// The position alone places the window; the anchor only sets anchor_index, so a caller with an
// anchor has to pass its index as position too. With total 52, position 50, before 3 and wanted
// 10, first is 47, then 42 to keep the window full, and an anchor at 50 gets index 8.
std::optional<KbWindow> KbWindowOf(const PtlTableBrowseArgs& args, std::size_t total, std::optional<std::size_t> anchor,
                                   std::size_t position, std::size_t default_count) {
  const std::size_t count = std::min<std::size_t>(args.wanted != 0 ? args.wanted : default_count, total);
  if (count == 0) return std::nullopt;
  const std::int64_t before = std::max<std::int64_t>(args.before, 0);
  std::int64_t first = std::max<std::int64_t>(static_cast<std::int64_t>(position) - before, 0);
  first = std::min<std::int64_t>(first, static_cast<std::int64_t>(total - count));
  KbWindow window = {.first = static_cast<std::size_t>(first), .count = count};
  if (anchor.has_value()) window.anchor_index = static_cast<std::int32_t>(static_cast<std::int64_t>(*anchor) - first);
  // A large before can push the anchor out: with total 100, position 50, before 20 and count 10,
  // its index would be 20, so it counts as not shown.
  if (window.anchor_index >= static_cast<std::int32_t>(count)) window.anchor_index = -1;
  return window;
}

StatusCode KbBrowseResultNew(GlobalState* gsv, const PtlTableBrowseArgs& args, std::size_t total,
                             const KbWindow& window, std::span<const std::string> names, ZumBoolean mode,
                             PtlTableBrowseResult** out) {
  *out = nullptr;
  ScopedHeap heap(gsv, "PtlKbBrowse", 1, 1);
  auto* result = heap ? HeapNew<Owned<PtlTableBrowseResult>>(gsv, heap.get()) : nullptr;
  auto* texts = result != nullptr ? HeapNewArray<const char*>(gsv, heap.get(), names.size()) : nullptr;
  if (texts == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  for (std::size_t i = 0; i < names.size(); ++i) {
    texts[i] = CopyText(gsv, heap.get(), names[i]);
    if (texts[i] == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  }
  if (args.anchor != nullptr) {
    result->anchor = CopyText(gsv, heap.get(), args.anchor);
    if (result->anchor == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  }
  // Rounds down: first 42 of 52 gives 807, and 10 names give a share of 192. The share goes by the
  // names passed in, which can be fewer than window.count.
  const auto per_mille = [total](std::size_t n) {
    return static_cast<std::int16_t>(total > 0 ? n * kKbPerMille / total : 0);
  };
  result->total = static_cast<std::int32_t>(total);
  result->by_pattern = mode;
  result->position = per_mille(window.first);
  result->share = per_mille(names.size());
  result->anchor_index = window.anchor_index < std::ssize(names) ? window.anchor_index : -1;
  result->name_count = static_cast<std::int32_t>(names.size());
  result->names = texts;
  result->heap = heap.release();
  *out = result;
  return kOk;
}

StatusCode KbBrowseResultFree(GlobalState* gsv, PtlTableBrowseResult* result) {
  return result != nullptr ? DestroyOwner(gsv, static_cast<Owned<PtlTableBrowseResult>*>(result)->heap) : kOk;
}

StatusCode KbTermListOf(GlobalState* gsv, const char* text, std::vector<std::string>* out) {
  out->clear();
  if (text == nullptr || *text == '\0') return kOk;
  const QParserHandle* parser = QprsResolve(gsv->root, ZUM_PARSER_SIMPLE);
  char** terms = nullptr;
  int count = 0;
  ZUM_TRY(PqTermList(gsv, parser != nullptr ? &parser->config : nullptr, text, &terms, &count));
  // Set only once PqTermList has succeeded; the terms are copied into out before it runs.
  const ScopeGuard free_terms([&] { PqTermListFree(gsv, terms, count); });
  for (int i = 0; i < count; ++i)
    out->emplace_back(terms[i]);
  return kOk;
}

}  // namespace zum
