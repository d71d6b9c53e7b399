/*
 * Reads and writes a document's row in the document table during indexing: its deleted bit, the
 * values from a gateway or from its stream, and its date. The constructor looks up the security
 * and date columns once, and a negative field id stands for a column that is not there. For each
 * row, `store` has to run before `date`, because it records in `dated_by_stream_` that the stream
 * gave the date. `complete` follows the last row and evens out the columns.
 */
#include "engine/indexing/document_values.h"

#include <array>
#include <vector>

#include "core/base/characters.h"
#include "core/dates/clock.h"
#include "core/runtime/message.h"
#include "engine/partition/document_table.h"
#include "messages/word_index.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "text/documents/document_table.h"

namespace zum {
namespace {

constexpr std::int32_t kKeySize = 256;

/// No runs, and the room for one.
constexpr std::array<std::uint8_t, 12> kNoIdRuns{};

}  // namespace

DocumentValues::DocumentValues(GlobalState* gsv, QdbHandle* ddd)
    : gsv_(gsv),
      ddd_(ddd),
      security_(QDBN_find_field(gsv, ddd, kSecurityField)),
      index_date_(QDBN_find_field(gsv, ddd, kIndexDateField)) {}

StatusCode DocumentValues::number(FieldId field, RecNo row, std::uint32_t* out) const {
  *out = 0;
  // A missing column, or a row past the column's end, reads as 0 with kOk, so callers cannot tell
  // it from a stored 0.
  return field >= 0 && row < QDBF_count(gsv_, ddd_, field) ? QDBF_get_int(gsv_, ddd_, field, row, out) : kOk;
}

StatusCode DocumentValues::set_number(FieldId field, RecNo row, std::uint32_t value) const {
  if (field < 0) return kOk;
  ZUM_TRY(QDBF_grow_blank(gsv_, ddd_, field, row));
  return QDBF_set_int(gsv_, ddd_, field, row, static_cast<std::int32_t>(value));
}

std::string DocumentValues::key_of(RecNo row) const {
  std::array<char, kKeySize> key{};
  // Falls back to the row number counted from 1, as the indexer's messages count: row 0 is called
  // "1".
  if (QDBN_get_text(gsv_, ddd_, kKeyField, row, key.data(), kKeySize) != kOk) return std::to_string(row + 1);
  return key.data();
}

/// A text longer than the field holds keeps what fits, with its NUL, so that the document is indexed all the same.
StatusCode DocumentValues::store_text(FieldId field, RecNo row, const char* text) const {
  ZUM_TRY(QDBF_grow_blank(gsv_, ddd_, field, row));
  const std::string_view whole = TextOf(text);
  const std::int32_t longest = QDBF_longest_value(gsv_, ddd_, field);
  const bool is_text = QDBF_type(gsv_, ddd_, field).value_type == QdbValueType::kText;
  // `longest` includes the NUL, and 0 or less sets no limit. In a field of 10, a text of 9 goes in
  // whole; one of 12 keeps its first 9 bytes and is written as 10 with the NUL.
  if (!is_text || longest <= 0 || std::ssize(whole) < longest) {
    return QDBF_set_text(gsv_, ddd_, field, row, text) >= 0 ? kOk : kFailed;
  }
  const std::string kept(whole.substr(0, static_cast<std::size_t>(longest) - 1));
  MSG_report(gsv_, MessageLevel::kWarning, msg::kFieldValueCut, QDBF_name(gsv_, ddd_, field), key_of(row),
             static_cast<std::int32_t>(whole.size() + 1), longest, longest - 1);
  return QDBF_write(gsv_, ddd_, field, row, kept.c_str(), longest);
}

StatusCode DocumentValues::is_deleted(RecNo row, bool* out) const {
  std::uint32_t security = 0;
  ZUM_TRY(number(security_, row, &security));
  *out = (security & kDeletedBit) != 0;
  return kOk;
}

StatusCode DocumentValues::mark_deleted(RecNo row) const {
  std::uint32_t security = 0;
  // Read first, so that the other bits of the value survive the marking.
  ZUM_TRY(number(security_, row, &security));
  return set_number(security_, row, security | kDeletedBit);
}

StatusCode DocumentValues::copy_from_gateway(const FwiJob& job, RecNo row) const {
  if (job.gateway_values == nullptr) return kOk;
  std::array<char, kKeySize> key;
  ZUM_TRY(QDBN_get_text(gsv_, ddd_, kKeyField, row, key.data(), kKeySize));
  bool stored = true;
  // Once a store has failed, nothing more is written, and `stored` carries the failure out past
  // the gateway's own answer, which is ignored. A column that the table lacks counts as stored.
  const auto take = [&](const char* column, const char* text) {
    const FieldId field = QDBN_find_field(gsv_, ddd_, column);
    if (field >= 0 && stored) stored = store_text(field, row, text) == kOk;
    return stored ? kOk : kFailed;
  };
  // A document whose values the gateway cannot give is indexed without them.
  job.gateway_values(gsv_, job.collection, key.data(), take);
  return stored ? kOk : kFailed;
}

StatusCode DocumentValues::store(RecNo row, const DstrFieldValue& value) {
  const FieldId field = QDBN_find_field(gsv_, ddd_, value.name);
  if (field < 0) return kOk;
  // Makes `date` leave this row alone even if the stream gave 0, which would otherwise pass for no
  // date.
  if (field == index_date_) dated_by_stream_ = row;
  // The form of a value is told in this order: no text means a number, a length of 0 means a text
  // that ends in a NUL, and anything else is bytes of the given length.
  if (value.text == nullptr) return set_number(field, row, static_cast<std::uint32_t>(value.number));
  if (value.length == 0) return store_text(field, row, value.text);
  // Bytes have no form that a cut would keep.
  const std::int32_t longest = QDBF_longest_value(gsv_, ddd_, field);
  if (longest > 0 && value.length > static_cast<std::size_t>(longest)) {
    ReportError(gsv_, msg::kFieldValueTooLarge, QDBF_name(gsv_, ddd_, field), key_of(row),
                static_cast<std::int32_t>(std::min<std::size_t>(value.length, INT32_MAX)), longest);
    // Marked here because the indexer, on `kLeftOut`, drops the document's words but does not
    // touch its row.
    ZUM_TRY(mark_deleted(row));
    return kLeftOut;
  }
  ZUM_TRY(QDBF_grow_blank(gsv_, ddd_, field, row));
  return QDBF_write(gsv_, ddd_, field, row, value.text, static_cast<std::int32_t>(value.length));
}

StatusCode DocumentValues::date(RecNo row) const {
  if (index_date_ < 0 || row == dated_by_stream_) return kOk;
  std::uint32_t present = 0;
  ZUM_TRY(number(index_date_, row, &present));
  // A row that the column does not reach yet also reads as 0, and so gets the present time.
  return present == 0 ? set_number(index_date_, row, DT_now(gsv_)) : kOk;
}

StatusCode DocumentValues::complete(std::int32_t documents) const {
  std::vector<std::uint8_t> derived(QDB_field_count(gsv_, ddd_));
  QDB_mark_derived(gsv_, ddd_, derived);
  for (FieldId field = 0; field < std::ssize(derived); ++field) {
    // Such columns do not go by document, so padding them to the number of documents would be
    // wrong for them.
    const bool has_one_value =
        QDBF_max_records(gsv_, ddd_, field) == 1 || QDBF_type(gsv_, ddd_, field).kind == QdbStorageKind::kWorm;
    if (derived[field] == 0 && !has_one_value) ZUM_TRY(QDBF_grow_blank(gsv_, ddd_, field, documents));
  }

  // A column that was never written has no bounds, by which a search could judge the whole partition.
  std::uint32_t security = 0;
  // Row 0 gets back the value that it already has, so a deleted mark on the first document
  // survives.
  ZUM_TRY(number(security_, 0, &security));
  if (documents > 0) ZUM_TRY(set_number(security_, 0, security));

  const FieldId runs = QDBN_find_field(gsv_, ddd_, kDocIdRunsField);
  return runs >= 0 ? QDBF_write(gsv_, ddd_, runs, 0, kNoIdRuns.data(), kNoIdRuns.size()) : kOk;
}

}  // namespace zum
