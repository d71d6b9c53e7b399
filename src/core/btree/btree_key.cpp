/*
 * Reads the key values of an entry, compares them with those of another entry, and converts single
 * values to and from text. A key flagged as the entry id takes its value from the id itself; other
 * keys go to the document list services. A comparison takes one side as values read beforehand, in
 * key order, and reads the other side key by key until one decides. The text conversions go by the
 * high nibble of the type byte.
 */
#include "core/btree/btree_key.h"

#include <algorithm>
#include <cstring>

#include "core/base/global_state.h"
#include "core/runtime/format.h"
#include "core/runtime/scan.h"
#include "core/strings/strings.h"

namespace zum {
namespace {

// The high nibble of a type byte.
enum class ValueClass : std::uint8_t { kText = 0, kSigned = 1, kUnsigned = 2, kDate = 3, kExtendedDate = 5 };

// The high nibble 2 makes it unsigned, so `FormatOf` gives "%lu" for an entry id.
constexpr std::uint8_t kEntryIdType = 0x22;

// How a value of a type is written, or null.
const char* FormatOf(std::uint8_t type) {
  switch (static_cast<ValueClass>(type >> 4)) {
    case ValueClass::kText:
      return "%s";
    case ValueClass::kSigned:
      return "%ld";
    case ValueClass::kUnsigned:
    case ValueClass::kDate:
    case ValueClass::kExtendedDate:
      return "%lu";
  }
  return nullptr;
}

bool IsText(std::uint8_t type) { return static_cast<ValueClass>(type >> 4) == ValueClass::kText; }

}  // namespace

StatusCode BTREE_key_value(GlobalState* gsv, Dlst* list, std::uint32_t id, const BtreeKey& key, DlstTypedValue* out) {
  if (!key.flags.has(BtreeKeyFlag::kEntryId)) return gsv->doc_list_services->field_value(gsv, list, id, key.name, out);
  out->type = kEntryIdType;
  out->number = id;
  return kOk;
}

StatusCode BTREE_key_values(GlobalState* gsv, Dlst* list, std::uint32_t id, std::span<const BtreeKey> keys,
                            DlstTypedValue* out) {
  for (const BtreeKey& key : keys) {
    if (BTREE_key_value(gsv, list, id, key, out++) != kOk) return kFailed;
  }
  return kOk;
}

int BtreeCompareKeys(GlobalState* gsv, Dlst* list, std::span<const BtreeKey> keys, const DlstTypedValue* values,
                     std::uint32_t id) {
  for (const BtreeKey& key : keys) {
    const DlstTypedValue& value = *values++;
    int order = 0;
    // The difference of two comparisons gives 1, 0 or -1, where subtracting the ids could wrap
    // round.
    if (key.flags.has(BtreeKeyFlag::kEntryId)) {
      order = (value.number > id) - (value.number < id);
    } else {
      DlstTypedValue other;
      // The result is 1 even for a descending key, so an unreadable entry `id` comes first
      // whatever the direction.
      if (BTREE_key_value(gsv, list, id, key, &other) != kOk) return 1;
      order = gsv->doc_list_services->value_compare(gsv, value, other);
    }
    // Two values without an order between them are a tie, which the next key breaks.
    if (order != 0 && order != kNotComparable) return key.flags.has(BtreeKeyFlag::kDescending) ? -order : order;
  }
  return 0;
}

int BTREE_key_from_text(GlobalState* gsv, const char* text, std::uint8_t type, DlstTypedValue* out) {
  if (FormatOf(type) == nullptr) return kFailed;
  *out = {.type = type};
  if (!IsText(type)) return STR_sscanf(gsv, text, "%ld", &out->number) == 1 ? int{sizeof out->number} : kFailed;
  const std::size_t length = std::strlen(text);
  // A text as long as the buffer is refused, since the terminator needs a place too.
  if (length >= out->text.size()) return kFailed;
  STR_copy(gsv, out->text.data(), text, out->text.size());
  return static_cast<int>(length);
}

int BTREE_key_to_text(GlobalState* gsv, const DlstTypedValue& value, std::span<char> out) {
  const char* format = FormatOf(value.type);
  if (format == nullptr) return kFailed;
  decltype(value.text) text{};
  const FormatArg item = IsText(value.type) ? FormatArg(value.text.data()) : FormatArg(value.number);
  const int length = STR_snprintf(gsv, text.data(), text.size(), format, item);
  if (length < 0 || static_cast<std::size_t>(length) >= out.size()) return kFailed;
  // The extra character is the terminator, so "42" needs three places in `out`.
  std::copy_n(text.begin(), length + 1, out.begin());
  return length;
}

}  // namespace zum
