// The lines of work files and of the transaction log. Blanks separate their fields, and double quotes enclose a text.
// Within those a quote is written \", and only the backslashes just before a quote are doubled, so that a path keeps
// its own.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collection/queue/request.h"
#include "core/base/status.h"
#include "core/dates/date.h"
#include "storage/channels/channel_types.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;

inline constexpr std::string_view kSubmitWord = "SUBMIT";
inline constexpr std::string_view kEndOfSubmission = "EOS";

/// Reads a file of lines of any length.
class LineReader {
 public:
  LineReader(GlobalState* gsv, ChannelHandle file) : gsv_(gsv), file_(file) {}

  /// Gives the next line without its line feed and carriage returns. `kEnd` at the end of the file, where a line that
  /// lacks its line feed does not count.
  [[nodiscard]] StatusCode next(std::string* line);

 private:
  GlobalState* gsv_;
  ChannelHandle file_;
  std::string buffer_;
  std::size_t position_ = 0;
};

using LineFields = std::vector<std::string>;
LineFields SplitLine(GlobalState* gsv, std::string line);

/// The field's number; 0 when the line has no such field.
std::int32_t NumberField(const LineFields& fields, std::size_t index);
/// The three numbers that begin at `index`.
BulkRange BulkFields(const LineFields& fields, std::size_t index);

/// `text` as a field in quotes.
std::string Quoted(std::string_view text);
/// "start limit flag".
std::string BulkText(const BulkRange& bulk);

/// A time is either seconds or a date text.
[[nodiscard]] StatusCode TrnParseTime(GlobalState* gsv, const std::string& text, DATE* out);
enum class TimeForm : bool { kSeconds, kDateText };
std::string TrnTimeText(GlobalState* gsv, DATE time, TimeForm form);

enum class SubmitLine { kRequest, kEndOfRequests, kSkipped, kBadTime };
/// Reads `SUBMIT retries verb "argument" [start limit flag] [work-file "time"]`. Reports a line that it skips.
[[nodiscard]] SubmitLine TrnParseSubmit(GlobalState* gsv, const LineFields& fields, WorkRequest* out);

}  // namespace zum
