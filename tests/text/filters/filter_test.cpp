/*
 * Exercises the filter factory: the built-in pass-through, filters backed by a registered driver,
 * and the cache that keeps idle filters for reuse. The fixture registers one complete driver,
 * "bars", and one without its GETC entry, "half". A test makes a filter from a specification,
 * attaches an upstream and reads it to the end; releasing the filter hands it to the cache. The
 * driver counts its live instances, which shows what the cache keeps and what it destroys.
 */
#include "text/filters/filter.h"

#include <gmock/gmock.h>

#include "core/drivers/driver.h"
#include "core/streams/memory_stream.h"
#include "messages/filters.h"
#include "storage/streams/file_stream.h"
#include "support/faults.h"
#include "support/stream_reading.h"
#include "support/temp_dir.h"
#include "support/test_state.h"
#include "text/filters/driver_filter.h"

namespace zum::test {
namespace {

using testing::Contains;

/// A driver that turns each '|' into a line token.
struct BarDriver {
  static int Init(void* app_data, int (*getc)(void*), void* filter) {
    auto* self = static_cast<BarDriver*>(app_data);
    self->getc = getc;
    self->filter = filter;
    // Reads once during initialisation, when no upstream is attached yet; the tests expect kEnd
    // for it.
    self->early_item = getc(filter);
    return self->answer;
  }
  static int Getc(void* app_data, const void** value) {
    auto* self = static_cast<BarDriver*>(app_data);
    const int item = self->getc(self->filter);
    // Other items go back as they came, with value left alone, so that the upstream's own value
    // stands.
    if (item != '|') return item;
    *value = "bar";
    return kTokenLine;
  }
  static std::int16_t Create(void** app_data, int, char**, const DriverEntry*) {
    // app_data arrives pointing at the registered "AppData" object. Nothing is allocated: all
    // instances share that one object and differ just in the count.
    ++static_cast<BarDriver*>(*app_data)->instances;
    return 0;
  }
  static std::int16_t Destroy(void* app_data) {
    --static_cast<BarDriver*>(app_data)->instances;
    return 0;
  }

  int answer = kFilterReady;
  int instances = 0;
  int early_item = 0;
  int (*getc)(void*) = nullptr;
  void* filter = nullptr;
};

class Filters : public testing::Test {
 protected:
  Filters() {
    const DriverEntry entries[] = {{"AppData", &driver},
                                   {"CREATE", BarDriver::Create},
                                   {"DESTROY", BarDriver::Destroy},
                                   {"INIT", BarDriver::Init},
                                   {"GETC", BarDriver::Getc}};
    EXPECT_EQ(DRVR_register_table(gsv, {"bars", "IOFILTER", entries}), kOk);
    // The first four entries leave out GETC, so this driver can be found but not used.
    EXPECT_EQ(DRVR_register_table(gsv, {"half", "IOFILTER", std::span(entries).first(4)}), kOk);
  }

  Dstr* make(const std::string& spec) {
    Dstr* made = nullptr;
    EXPECT_EQ(DstrFilterNew(gsv, spec.c_str(), &made), kOk) << spec;
    return made;
  }

  std::string run(const std::string& spec, std::string_view text) {
    const ScopedDstr filter(gsv, make(spec));
    EXPECT_EQ(DstrMemNew(gsv, text, DstrMemMode::kBorrow, &filter->upstream), kOk);
    return ReadAll(gsv, filter.get(), Spans::kUse);
  }

  // Declared before state and so destroyed after it: filters still in the cache point to this
  // driver.
  BarDriver driver;
  TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(Filters, BuiltInNamesMatchByPrefixInAnyCase) {
  for (const char* spec : {"nop", "n", "\t NO  -option "})
    EXPECT_EQ(run(spec, "a|b"), "a|b") << spec;
  const ScopedDstr filter(gsv, make(" nop \t a  b "));
  // The stored specification is trimmed, and each run of blanks or tabs becomes one blank.
  EXPECT_STREQ(static_cast<DstrFilter*>(filter.get())->spec, "nop a b");
}

TEST_F(Filters, NopPassesTokensWithTheirValues) {
  const TempDir dir;
  const ScopedDstr filter(gsv, make("nop"));
  ASSERT_EQ(DstrFileOpen(gsv, dir.write("in", "a\nb").c_str(), DstrFileMode::kLines, &filter->upstream), kOk);
  EXPECT_EQ(ReadAll(gsv, filter.get(), Spans::kUse), "<a><b>");
}

TEST_F(Filters, AnIdleFilterServesTheSameSpecificationAgain) {
  Dstr* first = make("nop x");
  const ScopedDstr second(gsv, make("nop x"));
  // A filter still in use must not be shared, even for an equal specification.
  EXPECT_NE(second.get(), first);
  ASSERT_EQ(DstrMemNew(gsv, "text", DstrMemMode::kCopy, &first->upstream), kOk);
  // The upstream here is a plain memory stream; the question may be put to a stream that is no
  // filter.
  EXPECT_FALSE(DstrFilterWantsFile(first->upstream));
  DstrFree(gsv, first);

  const ScopedDstr other_blanks(gsv, make("nop  x"));
  // The idle filter is matched against the specification as written: "nop  x" with two blanks
  // misses it, while "NOP X" hits, as case is ignored.
  EXPECT_NE(other_blanks.get(), first);
  const ScopedDstr again(gsv, make("NOP X"));
  EXPECT_EQ(again.get(), first);
  // A filter taken from the cache must not bring its former upstream along.
  EXPECT_EQ(again->upstream, nullptr);
}

TEST_F(Filters, ADriverReadsTheUpstreamAndMakesTokens) {
  EXPECT_EQ(run("bars", "a|b"), "a<bar>b");
  EXPECT_EQ(run("bars", "|"), "<bar>");
  EXPECT_EQ(driver.early_item, kEnd);

  driver.answer = kFilterReadyForFile;
  // The specification is a new one, so that no idle "bars" filter made under the earlier answer is
  // reused.
  EXPECT_TRUE(DstrFilterWantsFile(ScopedDstr(gsv, make("bars file")).get()));
}

// A driver's own text is measured, not given the length of the upstream text it read before.
TEST_F(Filters, ADriversOwnTextIsNotGivenTheUpstreamLength) {
  static constexpr std::string_view kLonger = "a longer line";
  Dstr upstream;
  // Gives one line of 13 characters with its length, and after that '|' without end, leaving the
  // old value and length in place.
  upstream.next = [](GlobalState*, Dstr* stream) {
    if (stream->value == nullptr) {
      stream->value = kLonger.data();
      stream->text_length = kLonger.size();
      return int{kTokenLine};
    }
    return int{'|'};
  };
  const ScopedDstr filter(gsv, make("bars"));
  filter->upstream = &upstream;
  ASSERT_EQ(DstrNext(gsv, filter.get()), kTokenLine);
  EXPECT_EQ(filter->text_view(), kLonger);
  ASSERT_EQ(DstrNext(gsv, filter.get()), kTokenLine);
  // With the stale length of 13 the view would run far past the three characters of "bar".
  EXPECT_EQ(filter->text_view(), "bar");
  // The upstream is a local object, so it is detached before the filter is released.
  filter->upstream = nullptr;
}

TEST_F(Filters, OnlyEightAreKept) {
  // Ten different specifications are made and released in turn; two of them have to give way.
  for (int i = 0; i < 10; ++i)
    run("bars " + std::to_string(i), "");
  EXPECT_EQ(driver.instances, 8);
  // Starting the cache again also empties it, which destroys the eight instances.
  ASSERT_EQ(FltCacheInit(gsv), kOk);
  EXPECT_EQ(driver.instances, 0);
}

TEST_F(Filters, LeaveNothingBehindWhenMemoryRunsOut) {
  // The fixture's cache is closed first, so that each round opens and closes its own.
  ASSERT_EQ(FltCacheTerm(gsv), kOk);
  FailEachAllocation(state, [&](const ScopedFault& fault) {
    if (FltCacheInit(gsv) != kOk) return;
    ScopedDstr filter(gsv);
    const StatusCode status = DstrFilterNew(gsv, "bars", filter.out());
    EXPECT_EQ(status, fault.struck() ? kFailed : kOk);
    // The filter has to be released while the cache it may return to still exists.
    filter.reset();
    FltCacheTerm(gsv);
  });
}

TEST_F(Filters, ThatCannotBeMadeOrOpenedGiveNoStream) {
  Dstr* filter = nullptr;
  // "nope" is longer than "nop" and so no prefix of it; "half" lacks an entry. Both count as
  // unknown filters.
  for (const char* spec : {"nope", "half"}) {
    EXPECT_EQ(DstrFilterNew(gsv, spec, &filter), kFailed);
    EXPECT_EQ(filter, nullptr);
    EXPECT_THAT(state.take_codes(), Contains(msg::kFilterUnknown));
  }
  EXPECT_EQ(driver.instances, 0);

  driver.answer = 2;
  // Tried twice because a refused filter must not be left in the cache, where a second request for
  // "bars" could pick it up.
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(DstrFilterNew(gsv, "bars", &filter), kFailed);
    EXPECT_EQ(filter, nullptr);
  }
  driver.answer = kFilterReady;
  EXPECT_EQ(run("bars", "x"), "x");
}

}  // namespace
}  // namespace zum::test
