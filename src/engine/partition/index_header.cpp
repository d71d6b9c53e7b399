/*
 * Keeps a few numbers of a word index in the rows of one header column, at fixed places. Each row
 * has 3 bytes, of which a number uses the last two, so a 16-bit count fits one row and a 32-bit
 * stamp takes two, the higher half first. Getters go through `ReadNumber` and setters through
 * `WriteHalf`, which have to agree on this layout.
 */
#include "engine/partition/index_header.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/base/bytes.h"
#include "core/base/global_state.h"
#include "storage/database/fields.h"

namespace zum {
namespace {

// For a number, the first byte is written as 0 and ignored when read.
constexpr std::int32_t kRowBytes = 3;
using HeaderRow = std::array<std::uint8_t, kRowBytes>;

constexpr RecNo kDocCountRow = 0;
// Each stamp also takes the row after its first: 3 and 4 here, 5 and 6 for the next. A new row
// must avoid both.
constexpr RecNo kDddStampRow = 3;
constexpr RecNo kDidStampRow = 5;
constexpr RecNo kLanguageRow = 7;

/// The number in `rows` rows from `first` on, the highest half first.
StatusCode ReadNumber(GlobalState* gsv, QdbHandle* did, RecNo first, RecNo rows, std::uint32_t* out) {
  *out = 0;
  const FieldId field = QDBN_field_id(gsv, did, kIndexHeaderField);
  if (field < 0) return kFailed;
  // A header too short to hold the number reads as 0 with success, which callers cannot tell from
  // a stored 0.
  if (QDBF_count(gsv, did, field) < first + rows) return kOk;
  // Each row moves the earlier ones up by 16 bits: halves of 1 and 2 give 1 * 65536 + 2 = 65538.
  for (RecNo row = first; row < first + rows; ++row) {
    HeaderRow bytes{};
    ZUM_TRY(QDBF_read(gsv, did, field, row, bytes.data(), kRowBytes));
    *out = *out << 16 | LoadU16(&bytes[1]);
  }
  return kOk;
}

StatusCode WriteRow(GlobalState* gsv, QdbHandle* did, RecNo row, const HeaderRow& bytes) {
  const FieldId field = QDBN_field_id(gsv, did, kIndexHeaderField);
  if (field < 0) return kFailed;
  // The row must exist before it can be written, and `row + 1` is the least count that includes
  // it.
  ZUM_TRY(QDBF_grow(gsv, did, field, row + 1));
  return QDBF_write(gsv, did, field, row, bytes.data(), kRowBytes);
}

StatusCode WriteHalf(GlobalState* gsv, QdbHandle* did, RecNo row, std::uint16_t half) {
  HeaderRow bytes{};
  StoreU16(&bytes[1], half);
  return WriteRow(gsv, did, row, bytes);
}

StatusCode WriteStamp(GlobalState* gsv, QdbHandle* did, RecNo first, std::uint32_t stamp) {
  ZUM_TRY(WriteHalf(gsv, did, first, static_cast<std::uint16_t>(stamp >> 16)));
  return WriteHalf(gsv, did, first + 1, static_cast<std::uint16_t>(stamp));
}

}  // namespace

StatusCode FwDocCountGet(GlobalState* gsv, QdbHandle* did, std::uint16_t* out) {
  std::uint32_t count = 0;
  const StatusCode status = ReadNumber(gsv, did, kDocCountRow, 1, &count);
  *out = static_cast<std::uint16_t>(count);
  return status;
}

StatusCode FwDocCountSet(GlobalState* gsv, QdbHandle* did, std::uint16_t count) {
  return WriteHalf(gsv, did, kDocCountRow, count);
}

StatusCode FwDddStampGet(GlobalState* gsv, QdbHandle* did, std::uint32_t* out) {
  return ReadNumber(gsv, did, kDddStampRow, 2, out);
}

StatusCode FwDddStampSet(GlobalState* gsv, QdbHandle* did, std::uint32_t stamp) {
  return WriteStamp(gsv, did, kDddStampRow, stamp);
}

StatusCode FwDidStampGet(GlobalState* gsv, QdbHandle* did, std::uint32_t* out) {
  return ReadNumber(gsv, did, kDidStampRow, 2, out);
}

StatusCode FwDidStampSet(GlobalState* gsv, QdbHandle* did, std::uint32_t stamp) {
  ZUM_TRY(WriteStamp(gsv, did, kDidStampRow, stamp));
  // At most the first 3 bytes of the name are kept. A shorter name is padded with zeros; one of 3
  // or more fills the row and has no terminator.
  const std::string_view language = std::string_view(gsv->language.name).substr(0, kRowBytes);
  HeaderRow bytes{};
  std::copy(language.begin(), language.end(), bytes.begin());
  return WriteRow(gsv, did, kLanguageRow, bytes);
}

}  // namespace zum
