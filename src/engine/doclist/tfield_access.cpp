// A TField as a column of every document.

#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "engine/doclist/tfields.h"
#include "topic/model/weights.h"

namespace zum {
namespace {

// Reported for a field of any width: one unsigned fixed value.
constexpr QdbType kTFieldType = {QdbStorageKind::kFixed, QdbValueType::kUnsigned};

// Writes nothing when `size` is 0 or less. Scores go through `TopWeightStr`; other widths print
// the plain number.
void ValueToText(GlobalState* gsv, VectorKind width, std::uint8_t value, DlstAccessArgs* args) {
  if (args->size <= 0) return;
  if (width == VectorKind::kScore) {
    STR_copy(gsv, args->buffer, TopWeightStr(gsv, value), args->size);
  } else {
    STR_snprintf(gsv, args->buffer, args->size, "%ld", value);
  }
}

// Uses the first byte alone. A score keeps all eight bits, a bit field just the lowest, so byte 3
// gives 1 and byte 2 gives 0.
std::uint8_t ValueFromBytes(VectorKind width, const DlstAccessArgs& args) {
  if (args.size <= 0 || width == VectorKind::kPresence) return 0;
  const auto byte = static_cast<std::uint8_t>(args.source[0]);
  return width == VectorKind::kScore ? byte : byte & 1;
}

}  // namespace

// A field without stored values, such as a computed one, fails here in every mode, even `kType`.
StatusCode DfldAccess(GlobalState* gsv, TField* field, DocId document, AccessMode mode, DlstAccessArgs* args) {
  ScoreVector* values = field->values;
  if (values == nullptr) return kFailed;
  // This tests the width, not the kind: `MakeValues` gives a `kPresence` field the width `kBit`,
  // so such a field has size 1 here.
  const bool has_bytes = field->width != VectorKind::kPresence;
  switch (mode) {
    using enum AccessMode;
    case kType:
      args->type = kTFieldType;
      return kOk;
    case kTypedValue:
      args->type = kTFieldType;
      [[fallthrough]];
    case kGetInteger:
      args->number = TDIM_get(values, document);
      return kOk;
    case kSize:
      args->number = has_bytes ? 1 : 0;
      return kOk;
    case kSetInteger:
      return TDIM_set(gsv, values, document, args->number);
    case kGetText:
      ValueToText(gsv, field->width, TDIM_get(values, document), args);
      return kOk;
    case kSetText:
      // A null source is read as empty text, so `STR_atoi` is not handed a null pointer.
      return TDIM_set(gsv, values, document, STR_atoi(args->source != nullptr ? args->source : ""));
    case kRead:
      // Gives the raw byte, not text and without a NUL. With no room or no bytes the buffer stays
      // untouched and the call still succeeds.
      if (args->size > 0 && has_bytes) args->buffer[0] = static_cast<char>(TDIM_get(values, document));
      return kOk;
    case kWrite:
      return TDIM_set(gsv, values, document, ValueFromBytes(field->width, *args));
    case kStream:
    case kFileName:
      return kFailed;
  }
  return MSG_internal(gsv, kInternalError, "Dfld Access mode %d", ToNumber(mode));
}

}  // namespace zum
