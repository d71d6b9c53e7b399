#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/base/global_state.h"
#include "core/dates/clock.h"
#include "core/runtime/message_text.h"
#include "core/runtime/services.h"
#include "messages/general.h"
#include "storage/dates/date_format.h"
#include "storage/dates/date_parser.h"
#include "support/faults.h"
#include "support/test_state.h"

namespace zum {
namespace {

using Cases = std::initializer_list<std::pair<const char*, const char*>>;

/// Wednesday, 1995-07-12 00:30:05, an hour east of UTC.
constexpr DATE kSample = 2888350205;

class DateTextTest : public testing::Test {
 protected:
  DateTextTest() { DT_set_gmtoff(gsv, 60); }

  std::string Format(const char* format, DATE date = kSample) {
    char text[80];
    EXPECT_EQ(DT_format(gsv, format, date, text, sizeof text), kOk);
    return text;
  }

  /// The local time as "1995-07-12 00:30:05", or "fails".
  std::string Parse(const char* text) {
    DATE date = 1;
    if (DT_parse(gsv, text, &date) == kOk) return Format("${yyyy}-${mm}-$dd $hh24:$mi:$ss", date);
    EXPECT_EQ(date, kNoDate);
    return "fails";
  }

  void ExpectDates(Cases cases) {
    for (const auto& [text, date] : cases)
      EXPECT_EQ(Parse(text), date) << text;
  }

  test::TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(DateTextTest, EveryVariableIsPrinted) {
  const Cases cases = {{kLogDateFormat, "Wed Jul 12 00:30:05 1995"},
                       {"$yyyy-$mm", "1995"},
                       {"$m0/$d0/$yy $ddd $q $w", "7/12/95 193 3 3"},
                       {"$month $Month $MONTH $Day", "july July JULY Wednesday"},
                       {"$hh:$mi $AM ${hh12}$ap", "12:30 AM 12a"},
                       {"$anno $ANNO", "mcmxcv MCMXCV"},
                       {"$dd $hh24 ${gmt}$dd $hh24 $ap ${gmt}$Dy $hh24", "12 00 11 23 p Tue 23"}};
  for (const auto& [format, text] : cases)
    EXPECT_EQ(Format(format), text);
}

TEST_F(DateTextTest, FormattingTellsWhatItCouldNotDo) {
  char text[16];
  EXPECT_EQ(DT_format(gsv, "$yy", kNoDate, text, sizeof text), kFailed);
  EXPECT_STREQ(text, "Invalid Date");
  EXPECT_EQ(DT_format(gsv, "$yy $not_known", kSample, text, sizeof text), kUnresolved);
  EXPECT_STREQ(text, "95 $not_known");
  EXPECT_EQ(DT_format(gsv, "$yyyy $Month $Day", kSample, text, sizeof text), kFailed);
  EXPECT_STREQ(text, "1995 July Wedne");

  ExpandVariable variables[] = {{.name = "who", .value = "me"}};
  EXPECT_EQ(DT_format_with(gsv, "$who $w", kSample, text, sizeof text, variables), kOk);
  EXPECT_STREQ(text, "me 3");
}

TEST_F(DateTextTest, ThePreferredFormatTakesEffectOnReset) {
  EXPECT_EQ(Format(nullptr), "Jul 12 1995 00:30:05");
  static constexpr ConfigServices kConfig = {.preference_text = [](GlobalState*, const char* name) {
    return std::string_view(name) == "date_export" ? "$dd.$mm." : nullptr;
  }};
  gsv->config_services = &kConfig;
  EXPECT_EQ(Format(nullptr), "Jul 12 1995 00:30:05");
  DT_reset_export_format(gsv);
  EXPECT_EQ(Format(nullptr), "12.07.");
}

TEST_F(DateTextTest, WithoutTheMessageDatabaseTheDefaultFormatTellsWhichTextIsMissing) {
  MSG_forget_db(gsv);
  DT_reset_export_format(gsv);
  EXPECT_EQ(Format(nullptr), "Message M0-0100 Missing");
}

TEST_F(DateTextTest, DefaultAndLogFormatsAreReadBackInEveryOrder) {
  std::mt19937 random(1);
  for (const char* order : {"MDY", "DMY", "YMD"}) {
    ASSERT_EQ(DT_set_datefmt(gsv, order), kOk);
    for (int round = 0; round < 500; ++round) {
      const DATE date = 1 + random() % 4'200'000'000;
      for (const std::string& text : {Format(nullptr, date), Format(kLogDateFormat, date)}) {
        DATE read = 0;
        ASSERT_EQ(DT_parse(gsv, text.c_str(), &read), kOk) << text;
        ASSERT_EQ(read, date) << text;
      }
    }
  }
  EXPECT_NE(Parse(DT_now_text(gsv)), "fails");
}

TEST_F(DateTextTest, EveryShapeIsRead) {
  ExpectDates({{"7/12/95", "1995-07-12 00:00:00"},
               {"12 July 1995", "1995-07-12 00:00:00"},
               {"12-jul-95 1030", "1995-07-12 10:30:00"},
               {"12 jul 95 103059 9:15", "1995-07-12 09:15:00"},
               {"Sept. 3, 2001 and 5 more", "2001-09-03 00:00:00"},
               {"July 1995", "1995-07-01 00:00:00"},
               {"7/1995", "1995-07-01 00:00:00"},
               {"10 30 12 7 1995", "1995-07-12 10:30:00"},
               {"121030Z JUL 95", "1995-07-12 11:30:00"},
               {"95193", "1995-07-12 00:00:00"},
               {"050712", "1905-07-12 00:00:00"},
               {"1995071210", "1995-07-12 10:00:00"},
               {"19950712103001", "1995-07-12 10:30:01"},
               {"7/12/95 10:30 PM", "1995-07-12 22:30:00"},
               {"7/12/95 12:15 am", "1995-07-12 00:15:00"},
               {"7/12/95 12:15pm", "1995-07-12 12:15:00"},
               {"7/12/95 10:00 EST", "1995-07-12 16:00:00"},
               {"Wed, 12 Jul 1995 10:00:00 +0530", "1995-07-12 05:30:00"},
               {"7/12/95\n10:30", "1995-07-12 00:00:00"}});
}

TEST_F(DateTextTest, WhatIsNoDateFailsSilently) {
  for (const char* text : {"", "soon", "1995", "10:30", "7/12/05", "2/30/1996", "13 ju 1995", "7/12/2038", "19959912",
                           "19950012", "19950700", "95000", "95366", "001030Z JUL 95", "4294967303/12/1995",
                           "7/12/95 99999999999:00", "today+99999999999", "now-99999"}) {
    EXPECT_EQ(Parse(text), "fails") << text;
  }
  EXPECT_EQ(Parse(nullptr), "fails");
  EXPECT_TRUE(state.take_codes().empty());
}

TEST_F(DateTextTest, TheOrderDecidesNumericDates) {
  ASSERT_EQ(DT_set_datefmt(gsv, "eur"), kOk);
  ExpectDates({{"7/12/95", "1995-12-07 00:00:00"}});
  ASSERT_EQ(DT_set_datefmt(gsv, "YMD"), kOk);
  EXPECT_EQ(DT_set_datefmt(gsv, "YDM"), kFailed);
  EXPECT_EQ(state.take_codes(), std::vector<MessageCode>{msg::kUnknownDateOrder});
  ExpectDates({{"7/12/95", "fails"}, {"95/7/12", "1995-07-12 00:00:00"}});
  ASSERT_EQ(DT_set_datefmt(gsv, nullptr), kOk);
  ExpectDates({{"7/12/95", "1995-07-12 00:00:00"}});
}

TEST_F(DateTextTest, RelativeWordsCountFromToday) {
  test::MovedClock clock;
  clock.set_zone(-kSecondsPerHour);
  clock.advance_seconds(std::int64_t{kSample} + 11 * kSecondsPerHour - DT_now(gsv));
  ExpectDates({{"Today", "1995-07-12 00:00:00"},
               {"today+2", "1995-07-14 00:00:00"},
               {"YESTERDAY-11", "1995-06-30 00:00:00"},
               {"tomorrow or so", "1995-07-13 00:00:00"}});
  EXPECT_EQ(Parse("now+1").substr(0, 14), "1995-07-13 11:");

  XDATE date = 0;
  char text[32];
  ASSERT_EQ(DT_xparse(gsv, "today", &date), kOk);
  ASSERT_EQ(DT_xformat(gsv, nullptr, date, text, sizeof text), kOk);
  EXPECT_STREQ(text, "Jul 12 1995 00:00:00");
}

TEST_F(DateTextTest, ExtendedDatesSpanTwoMillennia) {
  XDATE date = 0;
  char text[32];
  ASSERT_EQ(DT_xparse(gsv, "July 4, 1776 2:15:59 pm", &date), kOk);
  ASSERT_EQ(DT_xformat(gsv, kLogDateFormat, date, text, sizeof text), kOk);
  EXPECT_STREQ(text, "Thu Jul 04 14:15:00 1776");
  EXPECT_EQ(DT_xparse(gsv, "July 4, 3000", &date), kFailed);
  EXPECT_EQ(date, kNoDate);
}

}  // namespace
}  // namespace zum
