/*
 * Runs the input and output streams against real files in a temporary directory. The reading tests
 * write bytes to one file, open it in a given mode and compare what ReadAll gathers with the
 * expected text, in which lines stand in angle brackets, blocks in square ones and a failed read
 * is an exclamation mark. Long inputs put line ends and length limits near the end of a buffer,
 * and LinesOf serves as a slow second reader to compare with. The writing tests close their stream
 * and look at the file, and the last test walks a list of file arguments.
 */
#include "messages/streams.h"

#include <random>

#include <gmock/gmock.h>

#include "core/base/characters.h"
#include "messages/files.h"
#include "storage/files/finder.h"
#include "storage/files/plain_io.h"
#include "storage/streams/file_list.h"
#include "storage/streams/file_stream.h"
#include "storage/streams/output.h"
#include "support/faults.h"
#include "support/stream_reading.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

using namespace std::string_literals;
using enum DstrFileMode;
using testing::Contains;
using testing::ElementsAre;
using testing::MatchesRegex;

// The block size that the tests expect: in kBlocks, 16386 bytes come back as one block of 16384
// and one of 2. Other inputs are sized from it so that they need more than one read.
constexpr std::size_t kBuffer = 16384;

class Streams : public testing::Test {
 protected:
  // Replaces the file "in" and opens it into `stream`. Offset and limit count bytes, so 2 and 3 on
  // "abcdef" leave "cde". A failed ASSERT leaves this helper but not the test that called it.
  void open(std::string_view bytes, DstrFileMode mode, std::int32_t offset = 0, std::uint32_t limit = kNoStreamLimit) {
    ASSERT_EQ(DstrFileOpen(gsv, dir.write("in", bytes).c_str(), mode, offset, limit, stream.out()), kOk);
  }

  // The caller must close the stream. A failed open is recorded without ending the test.
  OutputStream* open_output(OutputFlags flags) {
    OutputStream* out = nullptr;
    EXPECT_EQ(OSTR_open_file(gsv, (dir / "out").c_str(), flags, &out), kOk);
    return out;
  }

  // The order of these members matters: `gsv` is taken from `state`, and `stream` is destroyed
  // first, while the instance and the directory still exist.
  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
  ScopedDstr stream{gsv};
};

TEST_F(Streams, ReadAFileInEachMode) {
  const std::string longest(kMaxStreamLine, 'x');
  const std::string buffer(kBuffer, 'x');
  // A limit of 0 means no bytes at all, unlike kNoStreamLimit. In kText both "\r\n" and a lone
  // "\r" become "\n", and 0x1A ends the input, so "a\r\nb\rc\x1Az" gives three letters and no "z".
  // The `s` suffix keeps bytes that follow a NUL in the literal.
  const struct {
    std::string bytes;
    DstrFileMode mode;
    std::string expected;
    std::int32_t offset = 0;
    std::uint32_t limit = kNoStreamLimit;
  } cases[] = {
      {"a\r\n\0\x1A\xFF"s, kBytes, "a\r\n\0\x1A\xFF"s},
      {"abcdef", kBytes, "cde", 2, 3},
      {"abcdef", kBytes, "", 0, 0},
      {"a\r\nb\rc\x1Az", kText, "a\nb\nc"},
      {"\r\0\r"s, kText, "\n\0\n"s},
      {"x  \r\n\r\ny", kLines, "<x><><y>"},
      {"a\rb\t\x1Az\n", kLines, "<a><b>"},
      {"a\n\x1Az", kLines, "<a>"},
      {"", kLines, ""},
      {longest + "yz\n", kLines, "<" + longest + "><yz>"},
      {buffer + "yz", kBlocks, "[" + buffer + "][yz]"},
      {buffer + buffer + buffer, kBlocks, "[" + buffer + "][xx]", 0, kBuffer + 2},
  };
  for (const auto& c : cases) {
    for (const Spans spans : {Spans::kIgnore, Spans::kUse}) {
      open(c.bytes, c.mode, c.offset, c.limit);
      EXPECT_EQ(ReadAll(gsv, stream.get(), spans), c.expected) << "case " << &c - cases;
      // Asking again after the end must give the end again.
      EXPECT_EQ(stream.next(), kEnd);
    }
  }
}

TEST_F(Streams, ReadLineEndsAlikeWhereverTheBufferEnds) {
  // A fixed seed makes the same input on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string bytes;
  std::string text;
  std::string lines;
  while (bytes.size() < 2 * kBuffer) {
    // A word is never empty, so a "\r" ending cannot meet the "\n" of the next ending and pass for
    // a single "\r\n".
    const std::string word(1 + random() % 3, 'w');
    bytes += word + std::array{"\r", "\n", "\r\n"}[random() % 3];
    text += word + "\n";
    lines += "<" + word + ">";
  }
  // A word with its ending takes at most 5 bytes, so moving the text by 0 to 11 bytes brings the
  // buffer's end to every position within at least one such group.
  for (int shift = 0; shift < 12; ++shift) {
    const std::string lead(shift, 'w');
    open(lead + bytes, kText);
    // Comparing inside EXPECT_TRUE makes a failure print the shift instead of two texts of 32 KB.
    EXPECT_TRUE(ReadAll(gsv, stream.get(), shift % 2 == 0 ? Spans::kUse : Spans::kIgnore) == lead + text) << shift;
    open(lead + bytes, kLines);
    // The lead joins the first word, so its opening bracket is dropped from `lines` and put before
    // the lead: a shift of 2 turns "<w>" into "<www>".
    EXPECT_TRUE(ReadAll(gsv, stream.get()) == "<" + lead + lines.substr(1)) << shift;
  }
}

struct Line {
  std::string text;  ///< Up to its first NUL.
  // Set when the piece has kMaxStreamLine bytes, even if nothing follows it.
  bool goes_on = false;
  bool operator==(const Line&) const = default;
};

/// The lines of `bytes`, gathered a byte at a time.
std::vector<Line> LinesOf(GlobalState* gsv, std::string_view bytes) {
  std::vector<Line> lines;
  std::size_t at = 0;
  for (;;) {
    std::string line;
    while (line.size() < kMaxStreamLine && at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r' &&
           bytes[at] != '\x1A') {
      line += bytes[at++];
    }
    // A full piece stops before its line ending is looked at. A line of exactly kMaxStreamLine
    // bytes and "\n" thus gives the full piece and then an empty line.
    const bool goes_on = line.size() == kMaxStreamLine;
    if (!goes_on) {
      const bool ends = at == bytes.size() || bytes[at] == '\x1A';
      // This test comes before the trimming, so a last line of blanks alone still counts as an
      // empty line, while input that stops right after a line ending adds none.
      if (ends && line.empty()) return lines;
      // Moving to the end of the input after 0x1A drops whatever follows it. "\r\n" is passed as
      // one ending, so "a\r\rb" has an empty line in the middle and "a\r\nb" has none.
      at = ends ? bytes.size() : at + (bytes.substr(at, 2) == "\r\n" ? 2 : 1);
      // Full pieces skip this, as their trailing blanks are in the middle of a line.
      while (!line.empty() && IsSpace(gsv, line.back()))
        line.pop_back();
    }
    // Without a NUL, `find` gives npos and `substr` keeps the whole line.
    lines.push_back({line.substr(0, line.find('\0')), goes_on});
  }
}

TEST_F(Streams, ReadLinesAsAByteWalkWould) {
  std::mt19937 random(11);
  const std::string longest(kMaxStreamLine, 'x');
  // Picked edge cases: missing last endings, NULs, early 0x1A and lines around the longest length.
  // The last one puts "\r" at byte 16383 and "\n" at 16384, on either side of a buffer's end.
  std::vector<std::string> inputs = {
      "",
      "\n",
      "\r",
      "a\r",
      "a",
      " \t ",
      "a\r\rb\n\r\n",
      "a\0b\nc \0 \n"s,
      "\x1A",
      "a \x1A",
      longest,
      longest + "\n",
      longest + "\r\n",
      longest + " \n",
      "y" + longest + "z",
      std::string(kBuffer - 1, 'w') + "\r\nv",
  };
  for (int round = 0; round < 40; ++round) {
    std::string bytes;
    const std::size_t size = random() % (3 * kBuffer);
    while (bytes.size() < size) {
      const unsigned pick = random() % 100;
      // About one pick in fifty adds a run of up to twice the longest line less one byte, so that
      // some lines have to be split.
      if (pick < 2) {
        bytes += std::string(random() % (2 * kMaxStreamLine), 'l');
      } else {
        bytes += "ab \t\n\r\0\xFF"s[pick % 8];
      }
    }
    // One round in four gets an end mark at a random place, which may be after the last byte.
    if (round % 4 == 0) bytes.insert(random() % (bytes.size() + 1), "\x1A");
    inputs.push_back(bytes);
  }
  for (const std::string& bytes : inputs) {
    open(bytes, kLines);
    std::vector<Line> lines;
    for (int item; (item = stream.next()) == kTokenLine;) {
      const std::string_view text = stream.get()->text_view();
      // A length that goes with a line must be the one that measuring it gives.
      EXPECT_EQ(text, std::string_view(stream.get()->text()));
      lines.push_back({std::string(text), DstrFileLineGoesOn(stream.get())});
    }
    // The loop stops at any item that is not a line, so this tells the end from a failure.
    EXPECT_EQ(stream.next(), kEnd);
    EXPECT_TRUE(lines == LinesOf(gsv, bytes)) << "input of " << bytes.size() << " bytes: " << bytes.substr(0, 40);
  }
}

TEST_F(Streams, TellTheOffsetOfTheNextUnconsumedByte) {
  // Offsets count from the start of the file, so the 100 skipped blanks are included. "a" is byte
  // 100, and the offset after it is 101. The last step goes from 104 to 106 because "\r\n" is
  // taken as one character.
  open(std::string(100, ' ') + "ab\rc\r\n" + std::string(kBuffer, 'x'), kText, 100);
  for (const int offset : {101, 102, 103, 104, 106}) {
    ASSERT_GE(stream.next(), 0);
    EXPECT_EQ(DstrFileTell(stream.get()), offset);
  }
  ReadAll(gsv, stream.get());
  // The second argument is subtracted: the file has 106 + 16384 bytes, and 2 less is 104 + 16384.
  EXPECT_EQ(DstrFileTell(stream.get(), 2), 104 + static_cast<int>(kBuffer));
}

TEST_F(Streams, DoNotTakeAFailedReadForTheEnd) {
  for (const DstrFileMode mode : {kBytes, kText, kLines, kBlocks}) {
    open(std::string(kBuffer + 10, 'x'), mode);
    // Set after the open, so it counts the reads made from here on. The input is 10 bytes longer
    // than a buffer, which makes a second read necessary.
    const ScopedFault fault({Operation::kRead}, 2);
    EXPECT_THAT(ReadAll(gsv, stream.get(), Spans::kUse), testing::EndsWith("!"));
    EXPECT_EQ(stream.next(), kFailed);
    // The failure is reported once, although the stream was asked again after it.
    EXPECT_EQ(state.take_codes().size(), 1U);
  }
}

TEST_F(Streams, GiveBackTheirFileSlotAndDeleteTheirFileWhenAsked) {
  // Many rounds, so that a slot lost in each of them would add up.
  for (int round = 0; round < 100; ++round) {
    open("text", kBytes, kReadAndDelete);
    EXPECT_EQ(ReadAll(gsv, stream.get()), "text");
    stream.reset();
    // The reset has deleted the file, so opening it again must fail and leave no stream.
    EXPECT_EQ(DstrFileOpen(gsv, (dir / "in").c_str(), kBytes, stream.out()), msg::kInputFileNotOpened);
    EXPECT_EQ(stream.get(), nullptr);
  }
  EXPECT_THAT(state.take_codes(), Contains(msg::kInputFileNotOpened));
}

TEST_F(Streams, ReadAnOpenChannelFromItsPosition) {
  const ChannelHandle handle = IO_open(gsv, dir.write("in", "abcdef").c_str(), OpenMode::kRead);
  IO_seek(gsv, handle, 2, SeekOrigin::kStart);
  ASSERT_EQ(DstrFileNew(gsv, handle, kBytes, kCurrentPosition, 3, {}, stream.out()), kOk);
  EXPECT_EQ(ReadAll(gsv, stream.get()), "cde");
  EXPECT_EQ(DstrFileTell(stream.get()), -1);
  // Freeing the stream leaves the channel open, and closing it is up to the test.
  stream.reset();
  EXPECT_EQ(IO_close(gsv, handle), kOk);
}

TEST_F(Streams, StampAndFlushWholeLines) {
  IO_set_progname(gsv, R"(C:\bin\app.exe)");
  OutputStream* out = open_output(OutputFlag::kStampLines | OutputFlag::kFlushLines);
  // Two calls make up the first line, which must get a single stamp.
  EXPECT_EQ(OSTR_print(gsv, out, "one "), kOk);
  EXPECT_EQ(OSTR_printf(gsv, out, "%s %d\n", "line", 1), kOk);
  EXPECT_EQ(OSTR_puts(gsv, out, "two"), kOk);
  // Read before the close, so the lines must have been flushed already.
  EXPECT_THAT(dir.read("out"), MatchesRegex("app.exe \\([^)]+\\): one line 1\napp.exe \\([^)]+\\): two\n"));
  EXPECT_EQ(OSTR_close(gsv, out), kOk);
}

TEST_F(Streams, AppendToOrReplaceAFile) {
  dir.write("out", "0123456789");
  OutputStream* out = open_output(OutputFlag::kAppend);
  EXPECT_EQ(OSTR_puts(gsv, out, "abc"), kOk);
  // The 10 bytes already there, "abc" and the newline that OSTR_puts adds.
  EXPECT_EQ(OSTR_file_size(out), 14);
  EXPECT_EQ(OSTR_close(gsv, out), kOk);
  EXPECT_EQ(dir.read("out"), "0123456789abc\n");

  out = open_output({});
  // The 299 characters are cut to 255, but the newline is kept.
  EXPECT_EQ(OSTR_print(gsv, out, std::string(299, 'x') + "\n"), kOk);
  EXPECT_EQ(OSTR_close(gsv, out), kOk);
  EXPECT_EQ(dir.read("out"), std::string(255, 'x') + "\n");
}

TEST_F(Streams, ReportAFileThatCannotBeWritten) {
  OutputStream* out = open_output({});
  EXPECT_EQ(OSTR_puts(gsv, out, "abc"), kOk);
  // The text is still buffered here, so the failed write shows up at the close.
  const ScopedFault fault({Operation::kWrite}, 1);
  EXPECT_EQ(OSTR_close(gsv, out), kFailed);
  EXPECT_EQ(OSTR_open_file(gsv, (dir / "none/out").c_str(), {}, &out), kFailed);
  // `out` still held the closed stream, and a failed open must clear it.
  EXPECT_EQ(out, nullptr);
  EXPECT_THAT(state.take_codes(), Contains(msg::kOutputFileNotOpened));
}

TEST_F(Streams, ListTheFilesThatArgumentsName) {
  dir.write("w1.doc", "");
  dir.write("w2.doc", "");
  // Comments and blank lines give no name, and a line gives its first word alone: "z" and "rest"
  // are dropped. Quotes keep the blank in "x y", and a quote left open runs to the end of the
  // line.
  const std::string list_file = "@" + dir.write("list", "# comment\n\n\"x y\" z\nsub\\*.c rest\n  'open\n");
  const std::string pattern = dir / "w?.doc";
  const std::string missing = "@" + dir / "none";
  const std::array arguments = {"a.txt", list_file.c_str(), pattern.c_str(), missing.c_str(), "last"};

  FileList list;
  IO_flist_init(&list, arguments, "ext");
  std::vector<std::string> names;
  PathBuffer name;
  // A list that cannot be opened gives one failure, noted as "!", and the walk goes on to "last".
  for (StatusCode status = kOk; (status = IO_flist_next(gsv, &list, &name)) != kFileListEnd;) {
    names.emplace_back(status == kOk ? name.view() : "!");
  }
  EXPECT_THAT(names,
              ElementsAre("a.txt", "x y.ext", "sub/*.c", "open.ext", dir / "w1.doc", dir / "w2.doc", "!", "last.ext"));
  EXPECT_THAT(state.take_codes(), Contains(msg::kFileListNotOpened));

  // Skipping the "@" names the list file directly, and without a default extension "x y" stays as
  // it is.
  IO_flist_init(&list, list_file.c_str() + 1, nullptr);
  ASSERT_EQ(IO_flist_next(gsv, &list, &name), kOk);
  EXPECT_EQ(name.view(), "x y");
  IO_flist_close(gsv, &list);
}

}  // namespace
}  // namespace zum::test
