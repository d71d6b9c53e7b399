/*
 * Tries to settle a field condition for a whole partition from one row of a descriptor table, so
 * that its documents need not be tested. `PrtIndRange` answers a condition on the partition's name
 * by comparing text. For another field it opens the directory, finds the columns that bound the
 * field, finds the partition's row, and only then compares. Where the table, a column, the row or
 * a value is missing, the answer is `kQdbUndecided`.
 */
#include "engine/partition/pruning.h"

#include <array>
#include <string>

#include "core/base/bytes.h"
#include "core/base/characters.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "storage/database/fields.h"
#include "storage/database/record_search.h"
#include "storage/database/selection.h"
#include "topic/programs/assists.h"

namespace zum {
namespace {

constexpr char kPartitionNameField[] = "_PARTNAME";
// Room for a bit for each of the field ids 0 to 2047. A field with a higher id counts as having no
// value, which leaves the condition undecided.
constexpr std::size_t kValidBytes = 256;

/// The columns that bound a field's values in a partition. Both are the same where it has only one value.
struct Bounds {
  FieldId least = kNoField;
  FieldId greatest = kNoField;
};

// A column with the field's own name wins. For "SIZE" that is "SIZE", used as both bounds; without
// it, "SIZE_MI" and "SIZE_MX". A column that is missing gives a negative id, which the caller has
// to check.
Bounds FindBounds(GlobalState* gsv, const QdbHandle* directory, const std::string& field) {
  if (const FieldId own = QDBN_find_field(gsv, directory, field.c_str()); own >= 0) return {own, own};
  return {QDBN_find_field(gsv, directory, (field + "_MI").c_str()),
          QDBN_find_field(gsv, directory, (field + "_MX").c_str())};
}

/// The partition's row, provided that it has values for both bounds.
bool FindValidRow(GlobalState* gsv, QdbHandle* directory, FieldId names, const char* name, Bounds bounds, RecNo* row) {
  const ScopedSilence silence(gsv);
  std::array<std::uint8_t, kValidBytes> valid{};
  const auto is_valid = [&](FieldId field) {
    return static_cast<std::size_t>(field) < valid.size() * 8 && BitTest(valid.data(), static_cast<std::size_t>(field));
  };
  // The order matters: the first call finds `*row`, the second reads that row's bits, and only
  // then do the tests of the bounds mean anything.
  return QDB_find_value(gsv, directory, names, name, nullptr, row) == kOk &&
         QDBN_read(gsv, directory, kPddValidField, *row, valid.data(), valid.size()) == kOk && is_valid(bounds.least) &&
         is_valid(bounds.greatest);
}

StatusCode Judge(GlobalState* gsv, QdbHandle* directory, Bounds bounds, RecNo row, TopicOp op, const char* value,
                 bool* all) {
  const QdbFieldEntry* entry = nullptr;
  QdbValue operand;
  ZUM_TRY(QDBF_parse_operand(gsv, directory, bounds.least, op, value, &entry, &operand));
  // Two columns give a range, which may or may not settle the condition. With a single column each
  // document has the same value, so the one comparison below holds for the whole partition.
  if (bounds.least != bounds.greatest) {
    return QINDEX_minmax_test(gsv, directory, *entry, bounds.least, bounds.greatest, row, op, operand, all);
  }

  char* bytes = nullptr;
  std::int32_t length = 0;
  ZUM_TRY(QDBF_read_alloc(gsv, directory, bounds.least, row, &bytes, &length));
  // Frees the value on return, so the comparison must be done before then.
  const HeapPtr<char> held(gsv, gsv->root_heap, bytes);
  const QdbValueType type = QDBF_type(gsv, directory, bounds.least).value_type;
  *all = QDBF_compare(gsv, type, op, QdbStoredValue(type, bytes != nullptr ? bytes : "", length), operand);
  return kOk;
}

}  // namespace

StatusCode PrtIndRange(GlobalState* gsv, const char* partition_name, const char* field, TopicOp op, const char* value,
                       bool* all) {
  if (EqualIgnoringCase(gsv, field, kPartitionNameField)) {
    *all = TPOP_compare_text(gsv, op, partition_name, value);
    return kOk;
  }

  QdbHandle* directory = nullptr;
  FieldId names = kNoField;
  if (AssistOpen(gsv, Operator::kNone, &directory, &names) != kOk || directory == nullptr) return kQdbUndecided;
  const Bounds bounds = FindBounds(gsv, directory, field);
  RecNo row = 0;
  if (bounds.least < 0 || bounds.greatest < 0 || !FindValidRow(gsv, directory, names, partition_name, bounds, &row)) {
    return kQdbUndecided;
  }
  const StatusCode status = Judge(gsv, directory, bounds, row, op, value, all);
  // Errors are folded into `kFailed`, while `kOk` and the statuses above it reach the caller
  // unchanged.
  return status < kOk ? kFailed : status;
}

}  // namespace zum
