#include "storage/streams/file_stream.h"

#include <algorithm>
#include <array>

#include "core/base/characters.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "messages/streams.h"
#include "storage/channels/channel.h"
#include "storage/channels/open_file_cache.h"
#include "storage/files/file_system.h"

namespace zum {
namespace {

constexpr std::size_t kBufferBytes = 16384;
constexpr char kCtrlZ = 26;

struct FileStream : Dstr {
  ChannelHandle handle;
  DstrFileFlags flags;
  StatusCode ended;            ///< `kOk` until the stream has come to `kEnd` or `kFailed`, which it then keeps giving.
  std::int32_t read_offset;    ///< Of the next fill, or `kCurrentPosition`.
  std::uint32_t filled_up_to;  ///< The file offset of the end of `unread`.
  std::uint32_t allowance;     ///< The bytes that the limit still lets be read.
  std::string_view unread;     ///< The tail of the buffer's bytes that has not been consumed.
  bool line_goes_on;
  DstrTextBlock block;
  PathBuffer path;
  std::array<char, kMaxStreamLine + 1> line;
  std::array<char, kBufferBytes> buffer;
};

FileStream* Self(Dstr* stream) { return static_cast<FileStream*>(stream); }

bool Refill(GlobalState* gsv, FileStream* self) {
  if (self->ended != kOk) return false;
  const auto wanted = static_cast<std::int32_t>(std::min<std::size_t>(kBufferBytes, self->allowance));
  // A fill takes what one transfer brings, since the next asks for the rest; the end is the read that brings nothing.
  const std::int32_t count =
      wanted > 0 ? QCT_read_some(gsv, self->handle, self->read_offset, wanted, self->buffer.data()) : 0;
  if (count <= 0) {
    self->ended = count == 0 ? kEnd : kFailed;
    return false;
  }
  if (self->read_offset != kCurrentPosition) self->read_offset += count;
  self->filled_up_to += count;
  self->allowance -= count;
  self->unread = {self->buffer.data(), static_cast<std::size_t>(count)};
  return true;
}

/// Makes sure that `unread` is not empty; false when the stream has ended.
bool HasBytes(GlobalState* gsv, FileStream* self) { return !self->unread.empty() || Refill(gsv, self); }

std::string_view Take(FileStream* self, std::size_t count) {
  const std::string_view taken = self->unread.substr(0, count);
  self->unread.remove_prefix(taken.size());
  return taken;
}

/// The length of the start of `bytes` that needs no translation as text.
std::size_t PlainLength(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\r'));
  return bytes.substr(0, bytes.find(kCtrlZ)).size();
}

int NextByte(GlobalState* gsv, Dstr* stream) {
  FileStream* self = Self(stream);
  return HasBytes(gsv, self) ? ByteOf(Take(self, 1).front()) : self->ended;
}

std::string_view NextBytes(GlobalState* gsv, Dstr* stream) {
  FileStream* self = Self(stream);
  return HasBytes(gsv, self) ? Take(self, kBufferBytes) : std::string_view();
}

int NextCharacter(GlobalState* gsv, Dstr* stream) {
  FileStream* self = Self(stream);
  const int byte = NextByte(gsv, self);
  if (byte == kCtrlZ) {
    self->filled_up_to -= static_cast<std::uint32_t>(std::exchange(self->unread, {}).size());
    return self->ended = kEnd;
  }
  if (byte != '\r') return byte;
  if (HasBytes(gsv, self) && self->unread.front() == '\n') Take(self, 1);
  return '\n';
}

std::string_view NextCharacters(GlobalState* gsv, Dstr* stream) {
  FileStream* self = Self(stream);
  if (!HasBytes(gsv, self)) return {};
  if (self->unread.starts_with("\r\n")) Take(self, 1);
  return Take(self, PlainLength(self->unread));
}

int NextLine(GlobalState* gsv, Dstr* stream) {
  FileStream* self = Self(stream);
  std::size_t length = 0;
  while (length < kMaxStreamLine && HasBytes(gsv, self)) {
    const std::string_view window = self->unread.substr(0, kMaxStreamLine - length);
    const std::string_view run = Take(self, PlainLength(window.substr(0, window.find('\n'))));
    length += run.copy(self->line.data() + length, run.size());
    if (run.size() < window.size()) break;
  }

  self->line_goes_on = length == kMaxStreamLine;
  if (!self->line_goes_on) {
    const int line_end = NextCharacter(gsv, self);
    if (line_end == kFailed || (line_end == kEnd && length == 0)) return line_end;
    while (length > 0 && IsSpace(gsv, self->line[length - 1]))
      --length;
  }
  self->line[length] = '\0';
  self->value = self->line.data();
  return kTokenLine;
}

int NextBlock(GlobalState* gsv, Dstr* stream) {
  FileStream* self = Self(stream);
  const std::string_view bytes = NextBytes(gsv, self);
  if (bytes.empty()) return self->ended;
  self->block = {.length = bytes.size(), .text = bytes.data()};
  self->value = &self->block;
  return kTokenBlock;
}

struct Readers {
  DstrNextFn next;
  DstrSpanFn next_span;
};

/// By `DstrFileMode`.
constexpr std::array<Readers, 4> kReaders = {
    {{NextByte, NextBytes}, {NextCharacter, NextCharacters}, {NextLine, nullptr}, {NextBlock, nullptr}}};

/// Whatever this acquires goes into the stream at once, to be released with it.
StatusCode OpenNamedFile(GlobalState* gsv, FileStream* self) {
  ZUM_TRY(QDEV_reserve(gsv, 1));
  self->flags.set(DstrFileFlag::kHoldsSlot);
  ZUM_TRY(QCT_open_file(gsv, QCT_KIND_TEXT_IN, Caching::kUncached, self->path.c_str(), OpenMode::kRead, {}, {},
                        &self->handle));
  self->flags.set(DstrFileFlag::kOwnsHandle);
  return kOk;
}

StatusCode NewNamedStream(GlobalState* gsv, const char* path, DstrFileMode mode, std::int32_t offset,
                          std::uint32_t limit, Dstr** out) {
  if (offset < kReadAndDelete) return kFailed;
  ScopedDstr stream(gsv);
  ZUM_TRY(DstrFileNew(gsv, kStandardInputChannel, mode, std::max(offset, 0), limit, {}, stream.out()));
  FileStream* self = Self(stream.get());
  self->type = DstrType::kNamedFile;

  if (path != nullptr && limit != 0) {
    ZUM_TRY(PathAssign(gsv, path, &self->path));
    ZUM_TRY(OpenNamedFile(gsv, self));
    self->flags.set(DstrFileFlag::kDeleteFile, offset == kReadAndDelete);
  }
  *out = stream.release();
  return kOk;
}

}  // namespace

StatusCode DstrFileOpen(GlobalState* gsv, const char* path, DstrFileMode mode, std::int32_t offset, std::uint32_t limit,
                        Dstr** out) {
  *out = nullptr;
  if (NewNamedStream(gsv, path, mode, offset, limit, out) == kOk) return kOk;
  return ReportError(gsv, msg::kInputFileNotOpened, path != nullptr ? path : "-");
}

StatusCode DstrFileNew(GlobalState* gsv, ChannelHandle handle, DstrFileMode mode, std::int32_t offset,
                       std::uint32_t limit, DstrFileFlags flags, Dstr** out) {
  auto* self = HeapNew<FileStream>(gsv, gsv->root_heap);
  *out = self;
  if (self == nullptr) return kFailed;
  const Readers& readers = kReaders[ToNumber(mode)];
  self->type = DstrType::kFile;
  self->free = DstrFileClose;
  self->next = readers.next;
  self->next_span = readers.next_span;
  self->handle = handle;
  self->flags = flags;
  self->read_offset = offset;
  self->filled_up_to = offset;
  self->allowance = limit;
  return kOk;
}

StatusCode DstrFileClose(GlobalState* gsv, Dstr* stream) {
  FileStream* self = Self(stream);
  if (self->flags.has(DstrFileFlag::kHoldsSlot)) QDEV_reserve(gsv, -1);
  if (self->flags.has(DstrFileFlag::kOwnsHandle)) QCT_close(gsv, self->handle);
  // A file that stays has been reported, and takes nothing away from what was read.
  if (self->flags.has(DstrFileFlag::kDeleteFile)) static_cast<void>(IO_unlink(gsv, self->path.c_str()));
  HeapDelete(gsv, gsv->root_heap, self);
  return kOk;
}

std::int32_t DstrFileTell(const Dstr* stream, std::int32_t look_ahead) {
  if (stream->type != DstrType::kNamedFile) return -1;
  const auto* self = static_cast<const FileStream*>(stream);
  return static_cast<std::int32_t>(self->filled_up_to - self->unread.size()) - look_ahead;
}

bool DstrFileLineGoesOn(const Dstr* stream) {
  return stream->next == NextLine && static_cast<const FileStream*>(stream)->line_goes_on;
}

}  // namespace zum
