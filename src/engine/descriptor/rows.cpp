// The rows of a descriptor. Any field of its style besides the library's own is a partition field: it takes the one
// value that a document table has under the same name.
#include <algorithm>
#include <array>
#include <vector>

#include "core/base/bytes.h"
#include "engine/descriptor/writer_state.h"
#include "engine/partition/pruning.h"
#include "messages/partition_descriptor_progress.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

using enum MessageLevel;

// Also the size of the buffer in `copy_value`, so `takes` must refuse anything longer before the
// value is read.
constexpr std::int32_t kMaxPartitionValue = 1024;
// A descriptor without one of these cannot be written: `begin` fails on the first that is missing.
// It also marks them as passed over, which keeps `copy_value` from writing over them.
constexpr const char* kRequiredFields[] = {kPddNameField, kPddPathField, kPddCountField, kPddRunsField, kPddValidField};

// Call `begin` once before the first `append`: it finds the row to go on from and marks the
// library's own fields. Without that, `append` would start at row 0 and treat those fields as
// partition fields.
class RowWriter {
 public:
  explicit RowWriter(const PrtiWriter& writer)
      : writer_(writer),
        gsv_(writer.gsv),
        table_(writer.descriptor.get()),
        passed_over_(static_cast<std::size_t>(QDB_field_count(gsv_, table_))) {
    QDB_mark_derived(gsv_, table_, passed_over_);
  }

  StatusCode begin(std::uint32_t revision) {
    for (const char* name : kRequiredFields) {
      const FieldId field = QDBN_field_id(gsv_, table_, name);
      if (field < 0) return kFailed;
      pass_over(field);
    }
    // Blanked rows still count, so new rows go after all that exist, and no old row number is used
    // again.
    next_row_ = QDBN_count(gsv_, table_, kPddNameField);
    const FieldId field = QDBN_find_field(gsv_, table_, kPddRevisionField);
    // The revision is optional: a style without that field is accepted. Where present, it is held
    // once, in row 0, and not per partition.
    if (field < 0) return kOk;
    pass_over(field);
    return QDBF_set_int(gsv_, table_, field, 0, static_cast<std::int32_t>(revision));
  }

  StatusCode append(const PrtiEntry& entry) {
    const RecNo row = next_row_++;
    writer_.tell(kInfo, msg::kPddRow, row, entry.path, entry.count);
    ZUM_TRY(QDBN_write_string(gsv_, table_, kPddNameField, row, entry.name.c_str()));
    ZUM_TRY(QDBN_write_string(gsv_, table_, kPddPathField, row, entry.path.c_str()));
    ZUM_TRY(QDBN_set_int(gsv_, table_, kPddCountField, row, entry.count));
    ZUM_TRY(DocIdRunsWrite(gsv_, table_, kPddRunsField, row, entry.runs));

    // One bit for each field of the descriptor, at the field's own number. If just field 7 was
    // copied, only bit 7 is set; the bits of passed-over fields stay 0.
    std::vector<std::uint8_t> valid(BitArrayBytes(passed_over_.size()));
    for (std::size_t field = 0; field < passed_over_.size(); ++field) {
      bool copied = false;
      if (passed_over_[field] == 0) ZUM_TRY(copy_value(entry, static_cast<FieldId>(field), row, &copied));
      if (copied) BitSet(valid.data(), field);
    }
    return QDBN_write(gsv_, table_, kPddValidField, row, valid.data(), static_cast<std::int32_t>(valid.size()));
  }

 private:
  void pass_over(FieldId field) { passed_over_[static_cast<std::size_t>(field)] = 1; }

  /// Whether `field` can hold a value of that type and length; if not, the user is told why.
  bool takes(FieldId field, QdbValueType value_type, std::int32_t length, const PrtiEntry& entry) {
    const char* name = QDBF_name(gsv_, table_, field);
    const QdbType type = QDBF_type(gsv_, table_, field);
    const bool fixed = type.kind == QdbStorageKind::kFixed;
    // A fixed field has room for its width, any other for the value itself, and both stop at the
    // general limit. A value of 6 bytes does not fit a fixed width of 4; in a variable field 300
    // bytes fit, but 2000 exceed the room of 1024.
    const std::int32_t room = std::min(kMaxPartitionValue, fixed ? QDBF_width(gsv_, table_, field) : length);
    if (type.value_type != value_type) {
      writer_.tell(kStatus, msg::kPddFieldOfOtherType, name, entry.name);
    } else if (length > room) {
      writer_.tell(kStatus, msg::kPddValueTooLong, name, entry.name, length, room);
    } else if (!fixed && type.kind != QdbStorageKind::kVariable) {
      writer_.tell(kStatus, msg::kPddFieldNotStored, name, entry.name);
      // The storage kind is the same for every partition, so the field is given up for the later
      // entries too, and the message appears once. A wrong type or length depends on the
      // partition, and the field is tried again with the next.
      pass_over(field);
    } else {
      return true;
    }
    return false;
  }

  StatusCode copy_value(const PrtiEntry& entry, FieldId field, RecNo row, bool* copied) {
    using enum QdbStorageKind;
    QdbHandle* ddd = entry.ddd.get();
    const FieldId source = QDBN_find_field(gsv_, ddd, QDBF_name(gsv_, table_, field));
    if (source < 0) return kOk;
    const QdbType type = QDBF_type(gsv_, ddd, source);
    // Fields of other kinds have no single value for the whole table. They are left out without a
    // message, and their valid bit stays clear.
    if (type.kind != kConstant && type.kind != kAutomatic && type.kind != kWorm) return kOk;

    const std::int32_t length = QDBF_size(gsv_, ddd, source, 0);
    if (length < 0) return kFailed;
    // An empty or refused value does not fail the run; the row is still written, without this
    // field.
    if (length == 0 || !takes(field, type.value_type, length, entry)) return kOk;
    std::array<char, kMaxPartitionValue> value{};
    ZUM_TRY(QDBF_read(gsv_, ddd, source, 0, value.data(), kMaxPartitionValue));
    // Earlier partitions without this value wrote nothing here, so the column may end before `row`
    // and has to be extended first.
    ZUM_TRY(QDBF_grow(gsv_, table_, field, row));
    *copied = true;
    return QDBF_write(gsv_, table_, field, row, value.data(), length);
  }

  const PrtiWriter& writer_;
  GlobalState* gsv_;
  QdbHandle* table_;
  std::vector<std::uint8_t> passed_over_;  ///< By field: 1 for one that is no partition field.
  RecNo next_row_ = 0;
};

}  // namespace

StatusCode PrtiWriteRows(const PrtiWriter& writer, std::uint32_t revision) {
  RowWriter rows(writer);
  ZUM_TRY(rows.begin(revision));
  // Rows are blanked and not taken out, so the others keep their numbers. Count, runs and
  // partition values of a blanked row are not touched.
  for (const RecNo row : writer.removed_rows) {
    ZUM_TRY(QDBN_write_string(writer.gsv, writer.descriptor.get(), kPddNameField, row, ""));
    ZUM_TRY(QDBN_write_string(writer.gsv, writer.descriptor.get(), kPddPathField, row, ""));
  }
  for (const PrtiEntry& entry : writer.entries) {
    if (entry.row == PrtiEntry::kAdded) ZUM_TRY(rows.append(entry));
  }
  return kOk;
}

}  // namespace zum
