/*
 * Creates memory streams in four modes of DstrMemNew and reads them to the end, checking that the
 * bytes come back whole and that a stream can be opened and read again.
 */
#include "core/streams/memory_stream.h"

#include <gtest/gtest.h>

#include "core/runtime/heap.h"
#include "support/stream_reading.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

using namespace std::string_literals;

TEST(MemoryStream, GivesEveryByteAndStartsAgainWhenOpened) {
  TestState state;
  GlobalState* gsv = state.gsv();
  // The s suffix keeps the null byte inside the second string; a plain literal would end there
  // when made a std::string.
  for (const std::string& bytes : {""s, "a\0\xFF\r\n\x1Az"s}) {
    ScopedDstr stream(gsv);
    ASSERT_EQ(DstrMemNew(gsv, bytes, DstrMemMode::kBorrow, stream.out()), kOk);
    EXPECT_EQ(ReadAll(gsv, stream.get()), bytes);
    EXPECT_EQ(stream.next(), kEnd);
    ASSERT_EQ(DstrOpen(gsv, stream.get()), kOk);
    EXPECT_EQ(ReadAll(gsv, stream.get(), Spans::kUse), bytes);
  }
}

TEST(MemoryStream, CopiesAdoptsOrUnscramblesItsBytes) {
  TestState state;
  GlobalState* gsv = state.gsv();
  ScopedDstr stream(gsv);
  const std::string large(100'000, 'x');
  // The temporary string is gone after this statement, so the reading below works only from the
  // stream's own copy.
  ASSERT_EQ(DstrMemNew(gsv, std::string(large), DstrMemMode::kCopy, stream.out()), kOk);
  EXPECT_EQ(ReadAll(gsv, stream.get()), large);

  ASSERT_EQ(DstrMemNew(gsv, HEAP_strdup(gsv, gsv->root_heap, "mine"), DstrMemMode::kAdopt, stream.out()), kOk);
  EXPECT_EQ(ReadAll(gsv, stream.get()), "mine");

  ASSERT_EQ(DstrMemNew(gsv, "\x97\x96\xFF\x97", DstrMemMode::kScrambled, stream.out()), kOk);
  EXPECT_EQ(ReadAll(gsv, stream.get()), "hi");
}

}  // namespace
}  // namespace zum::test
