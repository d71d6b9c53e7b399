#include "text/compound/description.h"

#include <string>
#include <utility>

#include "core/base/characters.h"
#include "core/language/character_map.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "messages/streams.h"
#include "storage/config/cdb.h"
#include "storage/files/finder.h"

namespace zum {
namespace {

enum class Key {
  kDescription = 1,
  // In the order of `CompKind`.
  kField = 2,
  kConstant,
  kSystem,
  kFile,
  kZoneBegin,
  kZoneEnd,
  kLeftMargin = 10,
  kRightMargin,
  kTabSize,
  kAlign,
  kFill,
  kWrap,
  kRow = 20,
  kColumn,
  kRowDelta,
  kColumnDelta,
  kFilter = 30,
  kCharmap,
  kZone,
};

constexpr CdbEnumRow kAlignments[] = {{CompAlignment::kLeft, "LEFT"},
                                      {CompAlignment::kRight, "RIGHT"},
                                      {CompAlignment::kCenter, "CENTER"},
                                      {CompAlignment::kEven, "EVEN"}};
constexpr CdbKeyword kLayoutKeys[] = {
    CdbKey("left-margin", Key::kLeftMargin, kCdbInt), CdbKey("right-margin", Key::kRightMargin, kCdbInt),
    CdbKey("tabsize", Key::kTabSize, kCdbInt),        CdbKey("align", Key::kAlign, CdbEnum(kAlignments)),
    CdbKey("fill", Key::kFill, kCdbBoolean),          CdbKey("wrap", Key::kWrap, kCdbBoolean),
};
constexpr CdbKeyword kMarkKeys[] = {
    CdbKey("row", Key::kRow, kCdbInt),
    CdbKey("col", Key::kColumn, kCdbInt),
    CdbKey("delta-row", Key::kRowDelta, kCdbInt),
    CdbKey("delta-col", Key::kColumnDelta, kCdbInt),
    CdbContinueWith(kLayoutKeys),
};
constexpr CdbKeyword kPartKeys[] = {
    CdbKey("filter", Key::kFilter, kCdbString),
    CdbKey("charmap", Key::kCharmap, kCdbString),
    CdbKey("zone", Key::kZone, kCdbString),
    CdbContinueWith(kMarkKeys),
};
constexpr CdbKeyword kBlockKeys[] = {
    CdbKey("field", Key::kField, kCdbString).repeatable().holding(kPartKeys),
    CdbKey("constant", Key::kConstant, kCdbString).repeatable().holding(kPartKeys),
    CdbKey("system", Key::kSystem, kCdbString).repeatable().holding(kPartKeys),
    CdbKey("file", Key::kFile, kCdbString).repeatable().holding(kPartKeys),
    CdbKey("zone-begin", Key::kZoneBegin, kCdbString).repeatable().holding(kMarkKeys),
    CdbKey("zone-end", Key::kZoneEnd, kCdbString).repeatable().holding(kMarkKeys),
    CdbContinueWith(kLayoutKeys),
};
constexpr CdbKeyword kSchema[] = {CdbKey("compound", Key::kDescription).holding(kBlockKeys),
                                  CdbKey("dft", Key::kDescription).holding(kBlockKeys)};

bool HasKeyBetween(const CdbEntry& entry, Key first, Key last) {
  for (const CdbEntry& option : entry.entries()) {
    if (option.keyword<Key>() >= first && option.keyword<Key>() <= last) return true;
  }
  return false;
}

CompLayout LayoutOf(const CdbEntry& entry, const CompLayout& defaults) {
  return {.left_margin = entry.number_of(Key::kLeftMargin, defaults.left_margin),
          .right_margin = entry.number_of(Key::kRightMargin, defaults.right_margin),
          .tab_size = entry.number_of(Key::kTabSize, defaults.tab_size),
          .alignment = static_cast<CompAlignment>(entry.number_of(Key::kAlign, ToNumber(defaults.alignment))),
          .fill = entry.boolean_of(Key::kFill, defaults.fill),
          .no_wrap = !entry.boolean_of(Key::kWrap, !defaults.no_wrap),
          .set = defaults.set || HasKeyBetween(entry, Key::kLeftMargin, Key::kWrap)};
}

StatusCode ReadPosition(GlobalState* gsv, const CdbEntry& entry, const char* path, CompPosition* out) {
  const std::int32_t row = entry.number_of(Key::kRow, 1);
  const std::int32_t column = entry.number_of(Key::kColumn, 1);
  if (row < 1 || column < 1) return ReportFailure(gsv, msg::kPositionBelowOne, entry.line, path);
  *out = {.row = row - 1,
          .column = column - 1,
          .row_delta = entry.number_of(Key::kRowDelta),
          .column_delta = entry.number_of(Key::kColumnDelta),
          .set = HasKeyBetween(entry, Key::kRow, Key::kColumnDelta)};
  return kOk;
}

std::string WithStyleZones(GlobalState* gsv, std::string_view filter, const char* path) {
  constexpr std::string_view kZoneFilter = "zone";
  PathBuffer zone_file;
  if (!StartsWithIgnoringCase(gsv, filter, kZoneFilter) ||
      IO_findfile(gsv, path, "style.zon", IO_FIND_BESIDE, &zone_file) != kOk) {
    return std::string(filter);
  }
  return "zone -config " + ArgvWord(gsv, zone_file).append(filter.substr(kZoneFilter.size()));
}

StatusCode CopyText(GlobalState* gsv, std::string_view text, const char** out) {
  *out = HEAP_strdup(gsv, gsv->root_heap, text);
  return *out != nullptr ? kOk : kFailed;
}

StatusCode FillElement(GlobalState* gsv, const CdbEntry& entry, const char* path, CompElement* element) {
  element->kind = static_cast<CompKind>(entry.id - ToNumber(Key::kField));
  ZUM_TRY(CopyText(gsv, entry.text(), &element->text));
  ZUM_TRY(ReadPosition(gsv, entry, path, &element->position));
  if (const char* filter = entry.text_of(Key::kFilter)) {
    ZUM_TRY(CopyText(gsv, WithStyleZones(gsv, filter, path), &element->filter));
  }
  if (const char* name = entry.text_of(Key::kCharmap)) {
    element->charmap = CMAP_find_import(gsv, name);
    if (element->charmap == nullptr) return kFailed;
  }
  const char* zone = entry.text_of(Key::kZone);
  return zone != nullptr ? CopyText(gsv, zone, &element->zone) : kOk;
}

/// What has been made stays in the list, also after a failure.
StatusCode AppendElements(GlobalState* gsv, const CdbEntry& block, const char* path, CompElement** end) {
  const CompLayout defaults = LayoutOf(block, {});
  const char* zone_before = nullptr;
  for (const CdbEntry& entry : block.entries()) {
    if (entry.keyword<Key>() < Key::kField || entry.keyword<Key>() > Key::kZoneEnd) continue;
    CompElement* element = *end = HeapNew<CompElement>(gsv, gsv->root_heap);
    if (element == nullptr) return kFailed;
    ZUM_TRY(FillElement(gsv, entry, path, element));
    element->layout = LayoutOf(entry, defaults);
    element->continues_zone =
        zone_before != nullptr && element->zone != nullptr && Stricmp(gsv, zone_before, element->zone) == 0;
    zone_before = element->zone;
    end = &element->next;
  }
  return kOk;
}

StatusCode ReadDescription(GlobalState* gsv, const char* path, const char* block_name, CompElement** out) {
  *out = nullptr;
  ScopedCdb file(gsv);
  if (file.load(path, msg::kDescriptionFileKind, kSchema, block_name) != kOk) return kFailed;
  return CompParse(gsv, &file.record(), out, path);
}

}  // namespace

CdbSchema CompKeywords() { return kBlockKeys; }

StatusCode CompReadDft(GlobalState* gsv, const char* path, CompElement** out) {
  return ReadDescription(gsv, path, "dft", out);
}

StatusCode CompReadCompound(GlobalState* gsv, const char* path, CompElement** out) {
  return ReadDescription(gsv, path, "compound", out);
}

StatusCode CompParse(GlobalState* gsv, const CdbEntry* block, CompElement** out, const char* path) {
  *out = nullptr;
  if (AppendElements(gsv, *block, path, out) == kOk) return kOk;
  CompFree(gsv, out);
  return kFailed;
}

void CompFree(GlobalState* gsv, CompElement** elements) {
  while (CompElement* element = *elements) {
    *elements = element->next;
    for (const char* text : {element->text, element->filter, element->zone})
      HEAP_free(gsv, gsv->root_heap, text);
    HeapDelete(gsv, gsv->root_heap, element);
  }
}

}  // namespace zum
