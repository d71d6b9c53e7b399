// The stack machine that runs a `ScoreProgram` over the results of its leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zum {

/// What a program runs over. Each leaf has its result for all documents, and those of one kind lie back to back.
struct ScoreData {
  std::uint8_t* bitmap(std::size_t plain_leaf) const { return bitmaps + plain_leaf * ((documents + 7) / 8); }
  std::uint8_t* scores(std::size_t graded_leaf) const { return score_bytes + graded_leaf * documents; }

  std::span<const std::uint16_t> code;  ///< As the compiler made it: it is not checked.
  std::size_t documents = 0;
  std::uint8_t* bitmaps = nullptr;
  std::uint8_t* score_bytes = nullptr;
  std::uint16_t* saved = nullptr;  ///< A value for each slot.
  /// The scores that the program delivers for each document; 0 when it combines them into one.
  std::size_t delivered = 0;
};

/// Scores `count` documents from `first` on. `output` and `restriction`, which may be null, begin at document 0, and
/// the output of a document outside the restriction is left alone. An unknown opcode ends the run.
void RetScoreRun(const ScoreData& data, std::uint8_t* output, const std::uint8_t* restriction, std::size_t first,
                 std::size_t count);

}  // namespace zum
