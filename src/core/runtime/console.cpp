/*
 * Sends text to the three displays, through an output stream where one is set and straight to the
 * platform's console where none is. The formatted and line helpers end in `display_string`, which
 * picks the stream, applies the character map and hands the text over. A console stream closes the
 * loop: it gathers text in a buffer, and its flush goes back through `display_string` to the first
 * display. The stream table in `GlobalState` is shared by all of this.
 */
#include "core/runtime/console.h"

#include <algorithm>

#include "core/base/characters.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/runtime/output_stream.h"
#include "core/runtime/services.h"
#include "platform/process.h"

namespace zum {
namespace {

constexpr std::size_t kDisplaySize = 256;

using DisplayBuffer = std::array<char, kDisplaySize>;

// The callbacks below cast to this type without a check, so they belong only on streams that
// `OSTR_console_new` made.
struct ConsoleStream : OutputStream {
  DisplayBuffer buffer{};
  std::size_t buffered = 0;
};

constexpr bool IsDisplay(Display display) { return display >= Display::kOutput && display <= Display::kDebug; }

// Displays count from 1 and slots from 0, so `kDebug` (3) is slot 2. Nothing is checked here;
// callers test `IsDisplay` first.
OutputStream*& StreamOf(GlobalState* gsv, Display display) { return gsv->output_streams[ToNumber(display) - 1]; }

// The result is either the caller's own text, uncut, or a view into `buffer`, which must therefore
// outlive it.
std::string_view Exported(const GlobalState* gsv, std::string_view text, DisplayBuffer* buffer) {
  const std::uint8_t* table = gsv->language.charmap_export;
  if (table == nullptr) return text;
  text = text.substr(0, buffer->size() - 1);
  std::transform(text.begin(), text.end(), buffer->begin(), [table](char c) { return table[ByteOf(c)]; });
  return {buffer->data(), text.size()};
}

StatusCode FlushConsole(GlobalState* gsv, OutputStream* stream) {
  auto* console = static_cast<ConsoleStream*>(stream);
  if (console->buffered == 0) return kOk;
  ZUM_TRY(IO_display(gsv, {console->buffer.data(), console->buffered}));
  // Emptied only after the display succeeded, so a failed flush keeps the text for the next one.
  console->buffered = 0;
  return kOk;
}

StatusCode WriteToConsole(GlobalState* gsv, OutputStream* stream, std::string_view text) {
  auto* console = static_cast<ConsoleStream*>(stream);
  // What is buffered goes out first, even before a text too big for the buffer, to keep the order.
  // With 200 bytes held and 100 coming, the 200 are displayed and the 100 start an empty buffer.
  if (console->buffered + text.size() > kDisplaySize) ZUM_TRY(FlushConsole(gsv, stream));
  if (text.size() > kDisplaySize) return IO_display(gsv, text);
  console->buffered += text.copy(console->buffer.data() + console->buffered, text.size());
  return kOk;
}

StatusCode CloseConsole(GlobalState* gsv, OutputStream* stream) {
  HeapDelete(gsv, gsv->root_heap, static_cast<ConsoleStream*>(stream));
  return kOk;
}

}  // namespace

StatusCode CON_write(std::string_view bytes, Display display) {
  const auto console = display == Display::kOutput ? platform::Console::kOutput : platform::Console::kError;
  return platform::WriteConsole(console, bytes) ? kOk : kFailed;
}

StatusCode display_string(GlobalState* gsv, std::string_view text, Display display) {
  constexpr int kInvalidDisplayLevel = -2;
  // An invalid display is reported, yet the text still goes out, to standard error.
  if (!IsDisplay(display)) MSG_internal(gsv, kInvalidDisplayLevel, "invalid arg to display_string");
  OutputStream* stream = IsDisplay(display) ? StreamOf(gsv, display) : nullptr;

  // A console stream displays on the first stream and maps its text there. As the first stream itself it would feed
  // on its own output, so it stands for the console.
  if (stream != nullptr && stream->kind == OutputKind::kConsole) {
    if (display != Display::kOutput) return display_string(gsv, text, Display::kOutput);
    stream = nullptr;
  }

  DisplayBuffer buffer;
  text = Exported(gsv, text, &buffer);
  if (stream == nullptr) return CON_write(text, display);
  if (gsv->file_services == nullptr) return kFailed;
  return gsv->file_services->print_stream(gsv, stream, text) == kOk ? kOk : kFailed;
}

StatusCode IO_display_line(GlobalState* gsv, std::string_view text) {
  ZUM_TRY(IO_display(gsv, text));
  return IO_display(gsv, "\n");
}

StatusCode DisplayFormatted(GlobalState* gsv, Display display, const char* format, FormatArgs args) {
  DisplayBuffer text;
  const int length = STR_vsnprintf(gsv, text.data(), text.size(), format, args);
  // Displayed even when the format proved invalid: the buffer then holds what came before the bad
  // conversion.
  ZUM_TRY(display_string(gsv, text.data(), display));
  return length >= 0 ? kOk : kFailed;
}

void IO_set_stream(GlobalState* gsv, Display display, OutputStream* stream) {
  if (IsDisplay(display)) StreamOf(gsv, display) = stream;
}

StatusCode IO_std_term(GlobalState* gsv) {
  gsv->trace_heaps = false;
  auto& streams = gsv->output_streams;
  StatusCode status = kOk;
  // `stream` is a copy of the pointer, so it survives the clearing of its slots. Clearing every
  // slot that holds it, before the close, is what keeps a shared stream from being closed twice.
  for (OutputStream* const stream : streams) {
    if (stream == nullptr) continue;
    std::replace(streams.begin(), streams.end(), stream, static_cast<OutputStream*>(nullptr));
    if (gsv->file_services == nullptr || gsv->file_services->close_stream(gsv, stream) != kOk) status = kFailed;
  }
  return status;
}

StatusCode OSTR_console_new(GlobalState* gsv, OutputStream** out) {
  OutputStream* stream = *out = HeapNew<ConsoleStream>(gsv, gsv->root_heap);
  if (stream == nullptr) return kFailed;
  *stream = {.kind = OutputKind::kConsole,
             .flags = OutputFlag::kFlushLines,
             .close = CloseConsole,
             .write = WriteToConsole,
             .flush = FlushConsole};
  return kOk;
}

}  // namespace zum
