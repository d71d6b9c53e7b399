/*
 * Follows messages from a report through text lookup to the callback, the error stack and the
 * standard streams. The fixture opens a message database through its own copy of the installed
 * store, whose functions single tests replace to provoke nested reports or a wrong database.
 * Further tests cover the level mask, built-in texts without a database, and internal errors that
 * either return a failure or end the process.
 */
#include "core/runtime/message.h"

#include <cerrno>
#include <string>

#include <gmock/gmock.h>

#include "core/runtime/console.h"
#include "core/runtime/heap.h"
#include "core/runtime/message_sink.h"
#include "core/runtime/message_text.h"
#include "core/runtime/services.h"
#include "messages/drivers.h"
#include "messages/general.h"
#include "storage/startup/message_database.h"
#include "support/test_state.h"

namespace zum {
namespace {

using testing::ElementsAre;
using testing::ExitedWithCode;

constexpr MessageCode kUnknownCode = -1000;

class Messages : public testing::Test {
 protected:
  Messages() {
    gsv->message_store = &store;
    EXPECT_EQ(MSG_open_db(gsv), kOk);
  }

  // A copy, so that replacing its functions does not touch the installed store. It precedes the
  // state, which keeps a pointer to it, and so outlives it.
  MessageStore store = *InstalledMessageStore();
  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(Messages, AReportDeliversTitleAndTextAndReturnsItsCode) {
  std::string line;
  // The callback has no capture; the string to fill arrives as the user data given to
  // MSG_set_callback.
  const auto keep = [](GlobalState*, void* out, MessageLevel, MessageCode, const char* title, const char* text) {
    *static_cast<std::string*>(out) = std::string(title) + "|" + text;
  };
  MSG_set_callback(gsv, keep, &line);
  EXPECT_EQ(ReportError(gsv, msg::kDriverNotFound, "x"), msg::kDriverNotFound);
  EXPECT_EQ(line, "Drivers|The driver x was not found");
  // The percent sign belongs to an argument, not to the pattern, and must come through unchanged.
  MSG_report(gsv, MessageLevel::kInfo, msg::kPlainText, "100%s");
  EXPECT_EQ(line, "|100%s");
  MSG_vreport(gsv, MessageLevel::kError, kUnknownCode);
  EXPECT_EQ(line, "|Message EF-1624 Missing");

  errno = ENOENT;
  // The items with a double dollar take no argument: they print the text and the number of errno,
  // which is why errno is set just before.
  ReportFormatted(gsv, MessageLevel::kError, "%$1s: %$$s (%$$d)", "f");
  EXPECT_EQ(line, "|f: No such file or directory (2)");
  // The state keeps the text without the title, so the separator is cut off for the comparison.
  EXPECT_EQ(gsv->messages.last_text, line.substr(1));
}

TEST_F(Messages, TheMaskHoldsBackAllButFatalMessages) {
  MSG_init_texts(gsv);
  // Neither this report nor the next reaches the callback, yet both return their code, so a caller
  // can pass the result on whether or not the message was shown.
  EXPECT_EQ(MSG_report(gsv, MessageLevel::kInfo, msg::kOutOfMemory), msg::kOutOfMemory);
  EXPECT_EQ(MSG_vreport(gsv, MessageLevel::kError, kOk), kOk);
  {
    // While it lives, the mask is narrowed to the fatal level; the end of the scope restores the
    // former value of 31.
    const ScopedSilence silence(gsv);
    EXPECT_EQ(gsv->message_levels, 2);
    ReportError(gsv, msg::kOutOfMemory);
    MSG_report(gsv, MessageLevel::kFatal, msg::kFatalExit);
  }
  EXPECT_EQ(gsv->message_levels, 31);
  EXPECT_THAT(state.codes(), ElementsAre(msg::kFatalExit));
}

TEST_F(Messages, CodesAndBuiltinTextsNeedNoDatabase) {
  MSG_forget_db(gsv);
  const TextOverride overrides[] = {{19, "Voll"}, {24, "no"}, {-1, "no"}, {}};
  MSG_init_texts(gsv, overrides);
  // Each case gives a code, its printed form and its text. As 16 bits, -31870 is 0x8382: the top
  // bit gives the E, and the low eleven bits are 898 = 14 * 64 + 2, printed as 1402. In the same
  // way 256 = 4 * 64 gives M0-0400. Code 19 shows the override, and 13 has no text at all.
  const std::tuple<MessageCode, const char*, const char*> cases[] = {{0, "", ""},
                                                                     {kEnd, "EOF", "EOF"},
                                                                     {kFailed, "FAIL", "FAIL"},
                                                                     {13, "", "???"},
                                                                     {19, "", "Voll"},
                                                                     {23, "", "Error parsing command arguments"},
                                                                     {-31870, "E0-1402", "Message E0-1402 Missing"},
                                                                     {256, "M0-0400", "Message M0-0400 Missing"}};
  for (const auto& [code, printed, text] : cases) {
    EXPECT_STREQ(MSG_code_string(gsv, code), printed);
    EXPECT_STREQ(MSG_text(gsv, code), text);
  }
  // The copy belongs to the caller and comes from the root heap, so it must be freed there.
  char* copy = MSG_text_dup(gsv, 256);
  EXPECT_STREQ(copy, "Message M0-0400 Missing");
  HEAP_free(gsv, gsv->root_heap, copy);
}

TEST_F(Messages, AReportFromInsideALookupDoesNotReadTheDatabase) {
  store.read = [](GlobalState* inner, MessageDatabase* database, const char* field, std::uint32_t record,
                  std::span<char> out) {
    // If this nested report read the database for its text, it would enter this function again
    // without end. It has to settle for the "Missing" text, while the outer lookup still
    // completes.
    ReportError(inner, msg::kDriverNoMemory);
    return InstalledMessageStore()->read(inner, database, field, record, out);
  };
  MessageText found;
  EXPECT_EQ(MSG_lookup(gsv, msg::kVersionText, MessageTitles::kGroupAndFacility, &found), kOk);
  EXPECT_STREQ(found.facility_title.data(), "Facility E0");
  EXPECT_STREQ(found.text.data(), kLibraryVersion);
  EXPECT_EQ(state.text_of(msg::kDriverNoMemory), "Message E0-2300 Missing");
}

TEST_F(Messages, AMissingOrForeignDatabaseIsAWarning) {
  // Record 1 holds a title, a zero byte and "40". The explicit length of 8 keeps the part after
  // the zero, and the split literal stops the compiler from reading \040 as one octal character.
  // Other records give the version "0.9".
  store.read = [](GlobalState*, MessageDatabase*, const char*, std::uint32_t record, std::span<char> out) {
    (record == 1 ? std::string("Title\0"
                               "40",
                               8)
                 : std::string("0.9"))
        .copy(out.data(), out.size());
    return kOk;
  };
  EXPECT_EQ(MSG_open_db(gsv), kWrongMessageDatabase);
  EXPECT_EQ(state.take_text(), "Incorrect message database version (0.9)\n");

  store.open = [](GlobalState* inner, const char*) -> MessageDatabase* {
    ReportError(inner, msg::kOutOfMemory);
    return nullptr;
  };
  EXPECT_EQ(MSG_open_db(gsv), kNoMessageDatabase);
  // The report made inside the failing open is held back; only the warning about the database
  // itself is delivered.
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kMessageDatabaseFailed));
}

TEST_F(Messages, TheErrorStackKeepsTheFirstSeventeenAndShowsTheNewestFirst) {
  const std::size_t blocks = state.blocks_in_use();
  for (int i = 1; i <= 18; ++i)
    MSG_push_error(gsv, MessageLevel::kError, kFailed, std::to_string(i).c_str());
  MSG_show_stack(gsv);
  // Showing the stack also empties it and frees its blocks, so the second call prints nothing.
  MSG_show_stack(gsv);
  EXPECT_EQ(state.text(), "Error stack display:\n17\n16\n15\n14\n13\n12\n11\n10\n9\n8\n7\n6\n5\n4\n3\n2\n1\n");
  EXPECT_EQ(state.blocks_in_use(), blocks);
}

TEST_F(Messages, TheDefaultSinkStacksErrorsAndDisplaysTheRest) {
  // With a state as user data the sink stacks errors until they are shown, prints status text to
  // standard output and sends debug text to standard error.
  MSG_set_callback(gsv, MSG_std_sink, gsv);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ReportError(gsv, msg::kDriverNotFound, "x");
  MSG_report(gsv, MessageLevel::kStatus, msg::kProgramDone, "x");
  MSG_report(gsv, MessageLevel::kDebug, msg::kOutOfMemory);
  MSG_show_stack(gsv);
  // Without a state there is no stack to use, so the error goes straight to standard error.
  MSG_set_callback(gsv, MSG_std_sink, nullptr);
  ReportError(gsv, msg::kMemoryStartFailed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "x done\nError stack display:\nError E0-2302 (Drivers): The driver x was not found\n");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Debug  (): Out of memory\nError during memory initialization\n");
}

TEST_F(Messages, InternalErrorsFailOrEndTheProcess) {
  EXPECT_EQ(MSG_internal(gsv, 0, "a %d", 1), kFailed);
  EXPECT_EQ(MSG_internal_code(gsv, 7), kFailed);
  EXPECT_EQ(state.messages().back().level, MessageLevel::kFatal);
  EXPECT_EQ(state.take_text(), "Internal error: a 1\nInternal error: error 7\n");

  gsv->debug.clear(Debug::kSurviveInternalErrors);
  // Runs in a child process, so the test itself goes on. Internal errors end with 255, fatal
  // reports through the default sink with 254.
  EXPECT_EXIT(MSG_internal_code(gsv, 7), ExitedWithCode(255), "");
  MSG_set_callback(gsv, MSG_std_sink, gsv);
  EXPECT_EXIT(MSG_report(gsv, MessageLevel::kFatal, msg::kOutOfMemory), ExitedWithCode(254), "");
}

}  // namespace
}  // namespace zum
