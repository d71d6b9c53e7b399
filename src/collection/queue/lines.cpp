/*
 * Takes lines apart into fields and requests, and writes values as the text of such fields.
 * `LineReader` cuts a channel into lines, `SplitLine` makes fields of them, and `TrnParseSubmit`
 * builds a request from those with the help of the smaller parsers. `Quoted` and `Unescaped` are
 * counterparts, as are `TrnTimeText` and `TrnParseTime`, so a change to one of a pair needs the
 * same change to the other.
 */
#include "collection/queue/lines.h"

#include <algorithm>
#include <array>

#include "core/runtime/message.h"
#include "core/strings/strings.h"
#include "messages/transactions.h"
#include "storage/channels/channel.h"
#include "storage/dates/date_format.h"
#include "storage/dates/date_parser.h"

namespace zum {
namespace {

constexpr std::int32_t kReadBytes = 16384;
constexpr std::size_t kMaxFields = 32;
// A bulk request with its work file and time: four fields, three bulk numbers and two more.
constexpr std::size_t kMaxSubmitFields = 9;
constexpr std::size_t kMaxTimeText = 40;

enum SubmitField : std::size_t { kRetriesField = 1, kVerbField, kArgumentField, kFirstOptionalField };
constexpr std::size_t kBulkFieldCount = 3;

std::string Unescaped(std::string_view field) {
  std::string text;
  std::size_t backslashes = 0;
  for (const char c : field) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are held back until the next character shows what they mean. Before a quote
    // three become one, the odd one having escaped the quote; before anything else they all stay.
    text.append(c == '"' ? backslashes / 2 : backslashes, '\\') += c;
    backslashes = 0;
  }
  // The end of the field stands for the closing quote, before which `Quoted` doubles backslashes,
  // so two become one. Rounding up keeps a single one, as an unquoted path may end in.
  return text.append((backslashes + 1) / 2, '\\');
}

}  // namespace

StatusCode LineReader::next(std::string* line) {
  line->clear();
  for (;;) {
    const std::size_t end = buffer_.find('\n', position_);
    // Without a line feed the count is far too large, and `append` stops at the end of the buffer.
    // The line thus grows over as many reads as it needs.
    line->append(buffer_, position_, end - position_);
    if (end != std::string::npos) {
      position_ = end + 1;
      std::erase(*line, '\r');
      return kOk;
    }
    buffer_.resize(kReadBytes);
    const std::int32_t length = QCT_read(gsv_, file_, kCurrentPosition, kReadBytes, buffer_.data());
    // A failed read may give a negative length, which must not reach `resize`.
    buffer_.resize(std::max(length, 0));
    position_ = 0;
    if (length <= 0) return length == 0 ? kEnd : kFailed;
  }
}

// Takes its own copy of the line, because `UTL_argv` gets a writable pointer to the text.
LineFields SplitLine(GlobalState* gsv, std::string line) {
  std::array<char*, kMaxFields + 1> words{};
  LineFields fields(UTL_argv(gsv, line.data(), words));
  std::transform(words.begin(), words.begin() + std::ssize(fields), fields.begin(), Unescaped);
  return fields;
}

std::int32_t NumberField(const LineFields& fields, std::size_t index) {
  // A short line therefore reads as zeros, and a bulk range without its numbers as start 0, no
  // limit and no deletion.
  return index < fields.size() ? STR_atoi(fields[index]) : 0;
}

BulkRange BulkFields(const LineFields& fields, std::size_t index) {
  return {NumberField(fields, index), NumberField(fields, index + 1), NumberField(fields, index + 2) != 0};
}

std::string Quoted(std::string_view text) {
  std::string field = "\"";
  std::size_t backslashes = 0;
  for (const char c : text) {
    // The backslashes before the quote are already written once; this doubles them and adds the
    // one that escapes the quote. One backslash and a quote become three backslashes and a quote.
    if (c == '"') field.append(backslashes + 1, '\\');
    field += c;
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return field.append(backslashes, '\\') + '"';
}

std::string BulkText(const BulkRange& bulk) {
  return std::to_string(bulk.start) + ' ' + std::to_string(bulk.limit) + (bulk.delete_file ? " 1" : " 0");
}

StatusCode TrnParseTime(GlobalState* gsv, const std::string& text, DATE* out) {
  // The second character counts too, since every time after 1972 is written as a negative number.
  if (text.find_first_of("0123456789") > 1) return DT_parse(gsv, text.c_str(), out) == kOk ? kOk : kFailed;
  *out = static_cast<DATE>(STR_atoi(text));
  return kOk;
}

std::string TrnTimeText(GlobalState* gsv, DATE time, TimeForm form) {
  // `kNoDate` is a number in either form. An integer has a digit among its first two characters,
  // so `TrnParseTime` reads it back as one.
  if (form == TimeForm::kSeconds || time == kNoDate) return std::to_string(static_cast<std::int32_t>(time));
  std::array<char, kMaxTimeText> text{};
  DT_format(gsv, kLogDateFormat, time, text.data(), text.size());
  return text.data();
}

// `fields` must not be empty, since the report of a bad line names its first field.
SubmitLine TrnParseSubmit(GlobalState* gsv, const LineFields& fields, WorkRequest* out) {
  const bool has_verb = fields.size() > kVerbField && fields.size() <= kMaxSubmitFields;
  // Tested before the argument is asked for, as the end mark needs none.
  if (has_verb && fields[kVerbField] == kEndOfSubmission) return SubmitLine::kEndOfRequests;
  const std::optional<SubmitType> type = has_verb ? SubmitTypeOf(fields[kVerbField]) : std::nullopt;
  if (!type || fields.size() <= kArgumentField) {
    ReportError(gsv, msg::kTransactionLineBad, fields.front());
    return SubmitLine::kSkipped;
  }

  *out = {.type = *type,
          .argument = fields[kArgumentField],
          .retry_count = static_cast<std::int16_t>(NumberField(fields, kRetriesField))};
  std::size_t next = kFirstOptionalField;
  if (IsBulk(*type)) {
    out->bulk = BulkFields(fields, next);
    next += kBulkFieldCount;
  }
  // Work file and time count only as a pair: `next` is 4 for plain work, which then needs 6
  // fields, and 7 for bulk work, which needs 9.
  if (next + 1 >= fields.size()) return SubmitLine::kRequest;
  out->work_file = fields[next];
  return TrnParseTime(gsv, fields[next + 1], &out->work_file_time) == kOk ? SubmitLine::kRequest : SubmitLine::kBadTime;
}

}  // namespace zum
