// On disk, little-endian, without magic or checksum:
//
//   head:        u16 state count, u32 start state at the beginning of a line, u32 start state elsewhere
//   each state:  u8 flags, i16 token or -1, u16 range count
//   each range:  u8 lowest byte, u8 highest byte, u32 target state

#include "storage/lexer/compiled_file.h"

#include <new>
#include <span>

#include "core/base/bytes.h"
#include "core/runtime/message.h"
#include "messages/lexer.h"
#include "storage/channels/scoped_channel.h"
#include "storage/files/file_system.h"
#include "storage/lexer/record.h"

namespace zum {
namespace {

// The sums are 2 + 4 + 4, 1 + 2 + 2 and 1 + 1 + 4 bytes. They must change together with the writes
// in `Encode` and the reads in `Decoder`.
constexpr std::size_t kHeadBytes = 10;
constexpr std::size_t kStateBytes = 5;
constexpr std::size_t kRangeBytes = 6;
constexpr std::uint8_t kEndsInDollar = 0x02;

// Adds up the exact size first, then fills the buffer in file order. Two states with three ranges
// between them take 10 + 2 * 5 + 3 * 6 = 38 bytes.
std::vector<std::uint8_t> Encode(const LexAutomaton& automaton) {
  std::size_t size = kHeadBytes;
  for (const LexState& state : automaton.states)
    size += kStateBytes + kRangeBytes * state.transitions.size();
  std::vector<std::uint8_t> bytes(size);

  ByteWriter out(bytes);
  out.u16(static_cast<std::uint16_t>(automaton.states.size()));
  out.u32(automaton.start_at_line_begin);
  out.u32(automaton.start_elsewhere);
  for (const LexState& state : automaton.states) {
    out.u8(state.outcome.ends_in_dollar ? kEndsInDollar : 0);
    // A token of -1 is stored as 0xFFFF, which `i16` in the decoder turns back into -1.
    out.u16(static_cast<std::uint16_t>(state.outcome.token));
    out.u16(static_cast<std::uint16_t>(state.transitions.size()));
    for (const LexRange& range : state.transitions) {
      out.u8(range.low);
      out.u8(range.high);
      out.u32(range.target);
    }
  }
  return bytes;
}

/// Reads an automaton, and checks all that matching relies on.
class Decoder {
 public:
  Decoder(GlobalState* gsv, ChannelHandle channel, std::int32_t offset)
      : gsv_(gsv), channel_(channel), offset_(offset) {}

  // A failed read or check clears `sound_`, which is never set again. `*out` may then be partly
  // filled, and is of use only when this returns true.
  bool decode(LexAutomaton* out) {
    ByteReader head = fetch(kHeadBytes);
    // Must be set before the first `state_id` call, which compares with it. With a count of 0,
    // even start state 0 fails.
    state_count_ = head.u16();
    out->start_at_line_begin = state_id(head.u32());
    out->start_elsewhere = state_id(head.u32());
    out->states.reserve(state_count_);
    while (sound_ && out->states.size() < state_count_)
      out->states.push_back(state());
    return sound_;
  }

  std::int32_t offset() const { return offset_; }

 private:
  LexState state() {
    ByteReader head = fetch(kStateBytes);
    LexState result;
    result.outcome.ends_in_dollar = (head.u8() & kEndsInDollar) != 0;
    result.outcome.token = head.i16();

    // Taken before the next `fetch`, which reuses the buffer that `head` reads from.
    const std::uint16_t range_count = head.u16();
    // A u16 count asks for at most 65535 * 6 = 393210 bytes, which fits the signed 32-bit length
    // in `fetch`.
    ByteReader ranges = fetch(range_count * kRangeBytes);
    result.transitions.reserve(range_count);
    int previous_high = -1;
    while (sound_ && ranges.remaining() > 0) {
      // Items in braces are evaluated from left to right, so the fields are read in file order.
      // The arguments of a function call have no such promise.
      const LexRange range{ranges.u8(), ranges.u8(), state_id(ranges.u32())};
      // Ranges must ascend without overlap: after 10 to 20, one that begins at 20 fails and one at
      // 21 passes. The initial -1 lets the first begin at byte 0.
      if (range.low <= previous_high || range.high < range.low) sound_ = false;
      previous_high = range.high;
      result.transitions.push_back(range);
    }
    return result;
  }

  LexStateId state_id(std::uint32_t number) {
    if (number >= state_count_) sound_ = false;
    return static_cast<LexStateId>(number);
  }

  /// The next bytes of the file, which last until the next call.
  ByteReader fetch(std::size_t count) {
    // Resized even after a failure, so that callers can still take their fixed number of bytes.
    buffer_.resize(count);
    const auto length = static_cast<std::int32_t>(count);
    // A state without ranges asks for 0 bytes and needs no read. A short read counts as a failure.
    if (sound_ && length > 0) sound_ = QCT_read(gsv_, channel_, offset_, length, buffer_.data()) == length;
    if (sound_) offset_ += length;
    return ByteReader(buffer_);
  }

  GlobalState* gsv_;
  ChannelHandle channel_;
  std::int32_t offset_;
  std::size_t state_count_ = 0;
  bool sound_ = true;
  std::vector<std::uint8_t> buffer_;
};

// A word lexer is refused like one that still takes patterns, since neither holds an automaton to
// write.
StatusCode CheckCompiled(GlobalState* gsv, const Lexer* lexer) {
  if (lexer == nullptr) return ReportError(gsv, msg::kLexMissingArgument);
  return lexer->kind == LexerKind::kCompiled ? kOk : ReportError(gsv, msg::kLexNotCompiled);
}

StatusCode OpenLexerFile(GlobalState* gsv, const char* path, OpenMode mode, ScopedChannel* file) {
  if (QCT_open_file(gsv, QCT_KIND_DATA, Caching::kCached, path, mode, {}, {}, file->out()) == kOk) return kOk;
  return ReportError(gsv, msg::kLexCannotOpen, path);
}

}  // namespace

StatusCode LEX_write(GlobalState* gsv, const Lexer* lexer, ChannelHandle channel, std::int32_t* offset) try {
  ZUM_TRY(CheckCompiled(gsv, lexer));
  const std::vector<std::uint8_t> bytes = Encode(UnpackLexTables(lexer->tables));
  const auto length = static_cast<std::int32_t>(bytes.size());
  if (QCT_write(gsv, channel, *offset, length, bytes.data()) != length) return kFailed;
  *offset += length;
  return kOk;
} catch (const std::bad_alloc&) {
  return ReportError(gsv, msg::kLexOutOfMemory);
}

StatusCode LEX_read(GlobalState* gsv, Lexer* lexer, ChannelHandle channel, std::int32_t* offset) try {
  if (lexer == nullptr) return ReportError(gsv, msg::kLexMissingArgument);
  if (lexer->built_in) return ReportError(gsv, msg::kLexBuiltIn);
  if (lexer->kind == LexerKind::kCompiled || lexer->has_patterns()) return ReportError(gsv, msg::kLexNotEmpty);

  Decoder decoder(gsv, channel, *offset);
  LexAutomaton automaton;
  // Decoding fills a local automaton, so damaged data leaves both `lexer` and `*offset` as they
  // were.
  if (!decoder.decode(&automaton)) return ReportError(gsv, msg::kLexBadData);
  ZUM_TRY(InstallLexAutomaton(gsv, lexer, automaton));
  *offset = decoder.offset();
  return kOk;
} catch (const std::bad_alloc&) {
  return ReportError(gsv, msg::kLexOutOfMemory);
}

StatusCode LEX_load(GlobalState* gsv, Lexer* lexer, const char* path) {
  if (lexer == nullptr) return ReportError(gsv, msg::kLexMissingArgument);
  const std::string_view name = path != nullptr ? path : "";
  if (name.empty() || name == "-") return LEX_word_reset(gsv, lexer);

  ScopedChannel file(gsv);
  ZUM_TRY(OpenLexerFile(gsv, path, OpenMode::kRead, &file));
  std::int32_t offset = 0;
  return LEX_read(gsv, lexer, file.get(), &offset);
}

StatusCode LEX_save(GlobalState* gsv, const Lexer* lexer, const char* path) {
  // Checked before the file is opened, so that a lexer that cannot be saved does not touch the
  // file at `path`.
  ZUM_TRY(CheckCompiled(gsv, lexer));
  ScopedChannel file(gsv);
  ZUM_TRY(OpenLexerFile(gsv, path, OpenMode::kCreate, &file));
  // Must come before the write, whose failure returns early and would otherwise leave a partial
  // file.
  file.delete_unless_closed();
  std::int32_t offset = 0;
  ZUM_TRY(LEX_write(gsv, lexer, file.get(), &offset));

  // Closed by hand rather than at the end of the scope, because an error in flushing shows only in
  // this status.
  const StatusCode status = file.close(QCT_CTL_FLUSH);
  // Left in place, the torn file would pass for up to date and never be compiled again.
  if (status != kOk) static_cast<void>(IO_unlink(gsv, path));
  return status;
}

// Looks at the outcome of each state and passes over those that accept nothing. A single
// unexpected token condemns the whole lexer.
StatusCode LexCheckTokens(GlobalState* gsv, const Lexer& lexer, FunctionRef<bool(int token)> expected) {
  for (const LexOutcome& outcome : std::span(lexer.tables.outcomes, lexer.tables.state_count)) {
    if (outcome.token != kNoLexToken && !expected(outcome.token)) return ReportError(gsv, msg::kLexBadData);
  }
  return kOk;
}

}  // namespace zum
