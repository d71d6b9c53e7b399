#include "storage/streams/output.h"

#include <array>

#include "core/base/global_state.h"
#include "core/runtime/console.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "messages/streams.h"
#include "storage/channels/channel.h"
#include "storage/dates/date_format.h"
#include "storage/files/finder.h"

namespace zum {
namespace {

constexpr std::size_t kMaxPrintedLine = 255;
constexpr std::size_t kStampSize = 128;

struct FileOutput : OutputStream {
  ChannelHandle handle;
  std::int32_t size;
};

FileOutput* Self(OutputStream* stream) { return static_cast<FileOutput*>(stream); }

constexpr StatusCode OkOrFailed(StatusCode status) { return status == kOk ? kOk : kFailed; }

StatusCode CloseFile(GlobalState* gsv, OutputStream* stream) {
  const HeapPtr<FileOutput> self(gsv, gsv->root_heap, Self(stream));
  return QCT_close(gsv, self->handle, QCT_CTL_FLUSH);
}

StatusCode WriteFile(GlobalState* gsv, OutputStream* stream, std::string_view text) {
  if (text.empty()) return kOk;
  FileOutput* self = Self(stream);
  const std::int32_t written =
      QCT_write(gsv, self->handle, self->size, static_cast<std::int32_t>(text.size()), text.data());
  if (written < 0) return kFailed;
  self->size += written;
  return static_cast<std::size_t>(written) == text.size() ? kOk : kFailed;
}

StatusCode FlushFile(GlobalState* gsv, OutputStream* stream) {
  return QCT_control(gsv, Self(stream)->handle, QCT_CTL_FLUSH);
}

StatusCode NewFileOutput(GlobalState* gsv, const char* path, OutputFlags flags, OutputStream** out) {
  HeapPtr<FileOutput> self = MakeHeapPtr<FileOutput>(gsv, gsv->root_heap);
  if (!self) return kFailed;
  const bool append = flags.has(OutputFlag::kAppend);
  ZUM_TRY(QCT_open_file(gsv, QCT_KIND_TEXT_OUT, Caching::kCached, path, append ? OpenMode::kUpdate : OpenMode::kCreate,
                        {}, {}, &self->handle));
  self->size = append ? QCT_size(gsv, self->handle) : 0;
  if (self->size < 0) {
    QCT_close(gsv, self->handle);
    return kFailed;
  }
  self->flags = flags & (OutputFlag::kFlushLines | OutputFlag::kStampLines);
  self->flags.set(OutputFlag::kStampDue, flags.has(OutputFlag::kStampLines));
  self->close = CloseFile;
  self->write = WriteFile;
  self->flush = FlushFile;
  *out = self.release();
  return kOk;
}

StatusCode WriteStamp(GlobalState* gsv, OutputStream* stream) {
  const char* now = DT_now_text(gsv);
  std::array<char, kStampSize> stamp{};
  STR_snprintf(gsv, stamp.data(), stamp.size(), "%s (%s): ", IO_get_progname(gsv), now != nullptr ? now : "");
  return stream->write(gsv, stream, stamp.data());
}

}  // namespace

StatusCode OSTR_open_file(GlobalState* gsv, const char* path, OutputFlags flags, OutputStream** out) {
  *out = nullptr;
  if (path == nullptr) return OSTR_console_new(gsv, out);
  return NewFileOutput(gsv, path, flags, out) == kOk ? kOk : ReportFailure(gsv, msg::kOutputFileNotOpened, path);
}

StatusCode OSTR_close(GlobalState* gsv, OutputStream* stream) {
  if (stream == nullptr) return kOk;
  const StatusCode flushed = OSTR_flush(gsv, stream);
  return stream->close(gsv, stream) == kOk ? flushed : kFailed;
}

StatusCode OSTR_flush(GlobalState* gsv, OutputStream* stream) {
  return stream->flush != nullptr ? OkOrFailed(stream->flush(gsv, stream)) : kOk;
}

StatusCode OSTR_write(GlobalState* gsv, OutputStream* stream, std::string_view text) {
  if (stream->flags.has(OutputFlag::kStampDue)) {
    stream->flags.clear(OutputFlag::kStampDue);
    ZUM_TRY(WriteStamp(gsv, stream));
  }
  return stream->write(gsv, stream, text);
}

StatusCode OSTR_puts(GlobalState* gsv, OutputStream* stream, std::string_view text) {
  ZUM_TRY(OSTR_write(gsv, stream, text));
  ZUM_TRY(OSTR_write(gsv, stream, "\n"));
  stream->flags.set(OutputFlag::kStampDue, stream->flags.has(OutputFlag::kStampLines));
  return stream->flags.has(OutputFlag::kFlushLines) ? OSTR_flush(gsv, stream) : kOk;
}

StatusCode OSTR_print(GlobalState* gsv, OutputStream* stream, std::string_view text) {
  if (!text.ends_with('\n')) return OSTR_write(gsv, stream, text);
  text.remove_suffix(1);
  return OSTR_puts(gsv, stream, text.substr(0, kMaxPrintedLine));
}

StatusCode OutputFormatted(GlobalState* gsv, OutputStream* stream, const char* format, FormatArgs args) {
  std::array<char, kMaxPrintedLine + 1> text{};
  const int length = STR_vsnprintf(gsv, text.data(), text.size(), format, args);
  return length < 0 ? kFailed : OSTR_print(gsv, stream, {text.data(), static_cast<std::size_t>(length)});
}

std::int32_t OSTR_file_size(const OutputStream* stream) {
  return stream->kind == OutputKind::kFile ? static_cast<const FileOutput*>(stream)->size : 0;
}

}  // namespace zum
