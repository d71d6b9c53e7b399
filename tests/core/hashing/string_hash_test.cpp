/*
 * Pins UTL_hash to fixed 16-bit values, 1 for an empty text, and checks that UTL_hash_fold hashes
 * as upper case.
 */
#include "core/hashing/string_hash.h"

#include <gtest/gtest.h>

#include "support/test_state.h"

namespace zum {
namespace {

TEST(StringHash, HasFixedValuesAndFoldsCase) {
  const test::TestState state;
  EXPECT_EQ(UTL_hash(""), 1);
  EXPECT_EQ(UTL_hash("a"), 0x873D);
  EXPECT_EQ(UTL_hash("abc"), 0xE6D4);
  EXPECT_EQ(UTL_hash("\xFF"), 0x0101);
  EXPECT_EQ(UTL_hash_fold(state.gsv(), "aBc"), UTL_hash("ABC"));
}

}  // namespace
}  // namespace zum
