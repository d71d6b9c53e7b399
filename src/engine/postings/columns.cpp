/*
 * Finds word index columns by name and turns what their fields hold into ids. A column that cannot
 * serve gets a negative id, `kNoField` or `kFwConstantColumn`, so one test of the sign tells it
 * from a usable one. Aux columns also get the width of their values.
 */
#include "engine/postings/columns.h"

#include <array>

#include "core/runtime/message.h"
#include "messages/word_index.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

constexpr std::int32_t kMaxAuxWidth = 4;
/// A cluster entry of -1, as a signed column and as an unsigned one of three bytes gives it.
constexpr bool IsFreeEntry(std::int32_t entry) { return entry == -1 || entry == 0xFFFFFF; }

struct AuxNames {
  const char* values;
  const char* width;
};
/// For each `FwAux`: its own names, and the numbered ones that may stand for them.
constexpr std::array<std::array<AuxNames, 2>, 2> kAuxNames = {{
    {{{"Location", "Location_Bytes"}, {"FWAUX0", "FWAUX0SIZE"}}},
    {{{"Qualify", "Qualify_Bytes"}, {"FWAUX1", "FWAUX1SIZE"}}},
}};

}  // namespace

FieldId FwColumnState(GlobalState* gsv, QdbHandle* did, const char* name) {
  const FieldId id = QDBN_find_field(gsv, did, name);
  if (id < 0) return kNoField;
  return QDBF_type(gsv, did, id).kind == QdbStorageKind::kConstant ? kFwConstantColumn : id;
}

FieldId FwClusterColumn(GlobalState* gsv, QdbHandle* did, std::int32_t word_count, const char* name) {
  const FieldId id = FwColumnState(gsv, did, name);
  if (id < 0) return id;
  const std::int32_t count = QDBF_count(gsv, did, id);
  // A cluster is the words' rows in another order, so it needs exactly one entry for each word.
  if (count != (word_count >= 0 ? word_count : QDBN_count(gsv, did, kFwWordField))) return kNoField;
  if (count == 0) return id;

  std::int32_t entry = 0;
  if (QDBF_get_int(gsv, did, id, 0, &entry) != kOk || IsFreeEntry(entry)) return kNoField;
  // A 0 in front is sound by itself, since row 0 may come first. Only a second 0 shows a column
  // never built, as no row occurs twice.
  if (entry != 0 || count == 1) return id;
  if (QDBF_get_int(gsv, did, id, 1, &entry) != kOk) return kNoField;
  return entry == 0 ? kFwConstantColumn : id;
}

StatusCode FwAuxColumn(GlobalState* gsv, QdbHandle* did, FwAux aux, FwAuxField* out) {
  *out = {};
  for (const AuxNames& names : kAuxNames[ToNumber(aux)]) {
    const FieldId id = QDBN_find_field(gsv, did, names.values);
    if (id < 0) continue;
    std::int32_t width = 0;
    // Once the values column exists, a missing width is an error and not an absent column.
    if (QDBN_get_int(gsv, did, names.width, 0, &width) != kOk || width < 0 || width > kMaxAuxWidth) {
      return ReportError(gsv, msg::kAuxWidthInvalid, names.values);
    }
    // Width 0 leaves `out` without a column, yet still ends the search, so the numbered names are
    // not tried.
    if (width > 0) *out = {id, static_cast<std::size_t>(width)};
    break;
  }
  return kOk;
}

}  // namespace zum
