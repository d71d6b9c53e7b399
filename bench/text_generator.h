// Made-up prose for the benchmarks, the same in every run.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zum::bench {

/// Draws words as a natural language does: the n-th most frequent is 1/n as likely as the first, and the frequent ones
/// are short.
class TextGenerator {
 public:
  explicit TextGenerator(std::uint32_t seed = 1);

  /// The word of a frequency rank, from 0. It is in lower case, and the same for every seed.
  const std::string& word(std::size_t rank) const { return words_[rank]; }
  std::size_t vocabulary_size() const { return words_.size(); }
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

/// Counts, as an index should, the documents that hold each word, and those that hold two words side by side: words
/// are runs of letters, in any case, and a phrase is two words of one sentence with no word between them.
class WordCensus {
 public:
  WordCensus(std::string_view first, std::string_view second) : first_(first), second_(second) {}

  void add(std::string_view document);

  /// Each word seen, in lower case, with the number of documents that hold it.
  std::vector<std::pair<std::string, std::uint32_t>> words() const;
  std::uint32_t documents(const std::string& word) const;
  std::uint32_t phrase_documents() const { return phrase_documents_; }

 private:
  struct Entry {
    std::uint32_t documents = 0;
    std::uint32_t last_document = 0;
  };

  std::string first_, second_;
  std::unordered_map<std::string, Entry> words_;
  std::uint32_t document_ = 0;
  std::uint32_t phrase_documents_ = 0;
};

}  // namespace zum::bench
