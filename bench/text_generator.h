// Made-up prose for the benchmarks, the same in every run.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace zum::bench {

/// Draws words as a natural language does: the n-th most frequent is 1/n as likely as the first, and the frequent ones
/// are short.
class TextGenerator {
 public:
  explicit TextGenerator(std::uint32_t seed = 1);

  /// The word of a frequency rank, from 0. It is in lower case, and the same for every seed.
  const std::string& word(std::size_t rank) const { return words_[rank]; }
  const std::string& next_word() { return words_[rank_(random_)]; }

  /// At least `bytes` of sentences and paragraphs, in lines of about 72 characters.
  std::string text(std::size_t bytes);
  /// At least `bytes` of a page with a title, headings, links and entities.
  std::string html(std::size_t bytes);

 private:
  bool one_in(unsigned n) { return random_() % n == 0; }

  std::mt19937 random_;
  std::vector<std::string> words_;
  std::discrete_distribution<std::size_t> rank_;
};

}  // namespace zum::bench
