/*
 * Runs console output, console streams, shell commands and shell quoting against a test state
 * whose file services are replaced by recorders. Text sent to a recording stream and the count of
 * its closes are kept in that stream, while slot reservations are kept in the services object. The
 * tests then compare these records, the captured standard streams, the reported messages or the
 * files a command wrote.
 */
#include "core/runtime/console.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "core/runtime/output_stream.h"
#include "core/runtime/process.h"
#include "core/runtime/services.h"
#include "messages/general.h"
#include "support/faults.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum {
namespace {

using testing::ElementsAre;

struct RecordingStream : OutputStream {
  std::vector<std::string> prints;
  int closes = 0;
};

struct RecordingFiles : FileServices {
  RecordingFiles() : FileServices{} {
    print_stream = [](GlobalState*, OutputStream* stream, std::string_view text) {
      static_cast<RecordingStream*>(stream)->prints.emplace_back(text);
      return kOk;
    };
    close_stream = [](GlobalState*, OutputStream* stream) {
      ++static_cast<RecordingStream*>(stream)->closes;
      return kOk;
    };
    // The hook finds its recorder through the state instead of a capture. A count is recorded
    // before it is judged, so a refused 99 still shows up; counts below 50, negative ones
    // included, are accepted.
    reserve_slots = [](GlobalState* gsv, int count) {
      static_cast<const RecordingFiles*>(gsv->file_services)->reservations.push_back(count);
      return count < 50 ? kOk : kFailed;
    };
  }

  mutable std::vector<int> reservations;
};

class Console : public testing::Test {
 protected:
  Console() { gsv->file_services = &files; }

  // The services and the stream precede the state, so they are destroyed after it and its pointers
  // to them stay valid during its teardown.
  RecordingFiles files;
  RecordingStream stream;
  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(Console, WithoutStreamsTextGoesToTheProcessInTheExternalCharacterSet) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  IO_printf(gsv, "a%d", 1);
  // Set only after the first print, so "a1" keeps its case while "b" and "c" come out as "B" and
  // "C".
  gsv->language.charmap_export = gsv->language.ToupperTable;
  IO_display_line(gsv, "b");
  IO_printf_stream(gsv, Display::kDebug, "c");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "a1B\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "C");
}

TEST_F(Console, AStreamThatServesTwoDisplaysIsClosedOnce) {
  IO_set_stream(gsv, Display::kOutput, &stream);
  IO_set_stream(gsv, Display::kErrors, &stream);
  IO_display(gsv, "a", Display::kErrors);
  EXPECT_EQ(IO_std_term(gsv), kOk);
  EXPECT_THAT(stream.prints, ElementsAre("a"));
  EXPECT_EQ(stream.closes, 1);
}

TEST_F(Console, AConsoleStreamGathersTextAndNeverFeedsItself) {
  OutputStream* console = nullptr;
  ASSERT_EQ(OSTR_console_new(gsv, &console), kOk);
  IO_set_stream(gsv, Display::kOutput, &stream);
  // The lengths probe the gathering: 200 and 100 characters do not fit together, so the second
  // write pushes out the first text and is itself held back. The third write then pushes out the
  // second and arrives whole, without a flush.
  const std::string first(200, 'a'), second(100, 'b'), third(300, 'c');
  console->write(gsv, console, first);
  console->write(gsv, console, second);
  EXPECT_THAT(stream.prints, ElementsAre(first));
  console->write(gsv, console, third);
  EXPECT_THAT(stream.prints, ElementsAre(first, second, third));

  // With the console stream as its own target, flushed text must go to standard output instead of
  // back into its buffer.
  IO_set_stream(gsv, Display::kOutput, console);
  testing::internal::CaptureStdout();
  console->write(gsv, console, "d");
  console->flush(gsv, console);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "d");
  // Detached before the close, so the display is not left pointing at a closed stream.
  IO_set_stream(gsv, Display::kOutput, nullptr);
  console->close(gsv, console);
}

TEST_F(Console, ACommandBorrowsFileSlotsAndReportsItsStatus) {
  UTL_set_free_files(gsv, 3);
  EXPECT_EQ(UTL_system(gsv, "true"), kOk);
  EXPECT_EQ(UTL_system(gsv, "true", 0), kOk);
  EXPECT_EQ(UTL_system(gsv, "exit 7", 99), kFailed);
  // The default borrows the 3 free files and returns them as -3, a count of 0 reserves nothing,
  // and the refused 99 is not given back although its command still ran and exited with 7.
  EXPECT_THAT(files.reservations, ElementsAre(3, -3, 99));
  EXPECT_THAT(state.text_of(msg::kCommandFailed), testing::EndsWith("status 7"));
  EXPECT_EQ(UTL_nice(gsv, 5), msg::kPriorityUnsupported);
}

TEST_F(Console, ACommandThatCannotBeStartedFailsAndGivesItsSlotsBack) {
  const test::ScopedFault no_processes({test::Operation::kRunCommand}, 1);
  EXPECT_EQ(UTL_system(gsv, "true", 2), kFailed);
  EXPECT_THAT(files.reservations, ElementsAre(2, -2));
  EXPECT_TRUE(state.reported(msg::kCommandFailed));
}

TEST_F(Console, QuotedTextReachesACommandLiterally) {
  const test::TempDir dir;
  const std::string hostile = "a b'; exit 1; \"$(exit 2) `exit 3` \\\n*'";
  // The quoting depends on the command so far: the same text is inserted outside quotes, inside
  // single quotes and inside double quotes, and the opening quote is closed again after it.
  for (const std::string quote : {"", "'", "\""}) {
    std::string command = "printf %s " + quote;
    command += ShellQuoteAfter(command, hostile).value() + quote + " >" + ShellQuote(dir / "o t");
    EXPECT_EQ(UTL_system(gsv, command.c_str()), kOk);
    EXPECT_EQ(dir.read("o t"), hostile);
  }
  // After these beginnings, such as a trailing backslash, an open substitution, a here-document or
  // a comment, no quoted form is offered.
  for (const char* command : {"echo \\", "echo $", "echo `cat ", "echo \"$(cat ", "cat <<E\n", "true # "}) {
    EXPECT_FALSE(ShellQuoteAfter(command, "x").has_value()) << command;
  }
}

}  // namespace
}  // namespace zum
