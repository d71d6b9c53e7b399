#include "engine/word_merge/row_remap.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "messages/merging.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

TEST(RowRemap, GivesBackEveryEntryInAnyOrder) {
  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
  // Far more entries than the remap keeps in memory, in slices of which the last ends inside a page.
  constexpr RecNo kCachedEntries = RowRemap::kCachedPages * RowRemap::kPageBytes / 4;
  constexpr std::array<RecNo, 4> kRows = {kCachedEntries / 2, 0, 1, kCachedEntries / 4 * 3 + 3};
  std::array<std::uint32_t, kRows.size()> slices{};
  for (std::size_t i = 1; i < kRows.size(); ++i)
    slices[i] = slices[i - 1] + static_cast<std::uint32_t>(kRows[i - 1]);
  const auto target = [](std::size_t slice, RecNo row) { return static_cast<RecNo>(row * 7 + slice) % 0x7FFFFF; };

  std::string path;
  {
    RowRemap remap(gsv);
    ASSERT_EQ(remap.open(dir.path().c_str()), kOk);
    path = remap.path();
    // The slices are written side by side, as a merge does.
    for (RecNo row = 0; row < *std::max_element(kRows.begin(), kRows.end()); ++row) {
      for (std::size_t slice = 0; slice < kRows.size(); ++slice) {
        if (row < kRows[slice]) {
          ASSERT_EQ(remap.MrgRemapWrite(slices[slice], row, target(slice, row)), kOk);
        }
      }
    }
    std::vector<std::pair<std::size_t, RecNo>> reads;
    for (std::size_t slice = 0; slice < kRows.size(); ++slice) {
      for (RecNo row = 0; row < kRows[slice]; ++row)
        reads.emplace_back(slice, row);
    }
    // In order, then scattered, then in order again.
    std::vector<std::pair<std::size_t, RecNo>> shuffled = reads;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
    for (const auto* order : {&reads, &shuffled, &reads}) {
      for (const auto& [slice, row] : *order) {
        RecNo out = -1;
        ASSERT_EQ(remap.MrgRemapRead(slices[slice], row, &out), kOk);
        ASSERT_EQ(out, target(slice, row)) << slice << " " << row;
      }
    }
    // Beyond the last entry there is nothing to read.
    RecNo out = -1;
    EXPECT_EQ(remap.MrgRemapRead(slices.back(), kRows.back(), &out), kFailed);
    EXPECT_TRUE(state.reported(msg::kRemapTransferFailed));
    EXPECT_EQ(remap.MrgRemapRead(slices.back(), kRows.back() + 5000, &out), kFailed);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace zum::test
