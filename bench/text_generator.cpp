/*
 * Makes random prose and HTML pages of a requested size, and counts by a plain scan how many
 * documents hold a word or phrase. The constructor builds the vocabulary, and the text and page
 * methods then draw words from it by rank. Those draws share one random engine, so the output
 * depends on the seed and on the calls made before. The census keeps its own state, which grows
 * with each document added.
 */
#include "text_generator.h"

#include <bit>
#include <cctype>
#include <unordered_set>
#include <utility>

namespace zum::bench {
namespace {

constexpr std::size_t kVocabularySize = 50000;
constexpr std::size_t kLineLength = 72;
constexpr unsigned kWordsPerSentence = 16;
constexpr unsigned kWordsPerComma = 12;
constexpr unsigned kSentencesPerParagraph = 5;
constexpr std::size_t kSectionBytes = 400;

std::vector<std::string> MakeVocabulary() {
  constexpr std::string_view kLetters[] = {"bcdfghklmnprstvw", "aeiou"};
  std::mt19937 random;
  std::vector<std::string> words;
  std::unordered_set<std::string> taken;
  while (words.size() < kVocabularySize) {
    // The length grows with the rank: the first word gets 2 + 0 + (0 to 2) letters, so 2 to 4, and
    // the last, with 49999 words before it, 2 + 16 / 3 + (0 to 2), so 7 to 9.
    std::string word(2 + std::bit_width(words.size()) / 3 + random() % 3, ' ');
    for (std::size_t i = 0; i < word.size(); ++i)
      word[i] = kLetters[i % 2][random() % kLetters[i % 2].size()];
    // A duplicate is dropped and drawn again, so that no word holds two ranks.
    if (taken.insert(word).second) words.push_back(word);
  }
  return words;
}

}  // namespace

// The distribution calls the lambda with the middle of each unit step, 0.5 for rank 0, so the
// weights come out as 1, 1/2, 1/3 and so on.
TextGenerator::TextGenerator(std::uint32_t seed)
    : random_(seed),
      words_(MakeVocabulary()),
      rank_(kVocabularySize, 0, kVocabularySize, [](double rank) { return 1 / (rank + 0.5); }) {}

std::string TextGenerator::text(std::size_t bytes) {
  std::string out;
  std::size_t line_start = 0;
  // As in real text, a sentence begins with a capital, so that a word is found in more than one form.
  bool starts_sentence = true;
  while (out.size() < bytes) {
    const std::size_t word_start = out.size();
    out += next_word();
    if (std::exchange(starts_sentence, false)) out[word_start] = static_cast<char>(out[word_start] - 'a' + 'A');
    const bool ends_sentence = one_in(kWordsPerSentence);
    starts_sentence = ends_sentence;
    if (ends_sentence || one_in(kWordsPerComma)) out += ends_sentence ? '.' : ',';
    const bool ends_paragraph = ends_sentence && one_in(kSentencesPerParagraph);
    // Measured after the word is added, so a full line has 72 characters or slightly more.
    if (ends_paragraph || out.size() - line_start >= kLineLength) {
      out += ends_paragraph ? "\n\n" : "\n";
      line_start = out.size();
    } else {
      out += ' ';
    }
  }
  return out;
}

std::string TextGenerator::html(std::size_t bytes) {
  std::string out = "<html><head><title>" + next_word() + "</title></head><body>\n";
  while (out.size() < bytes) {
    out.append("<h2>").append(next_word()).append(" &amp; ").append(next_word()).append("</h2>\n<p>");
    out.append(text(kSectionBytes)).append("<a href=\"/").append(next_word()).append("\">caf&eacute;</a></p>\n");
  }
  return out + "</body></html>\n";
}

void WordCensus::add(std::string_view document) {
  ++document_;
  std::string word, previous;
  bool same_sentence = false;
  bool phrase_found = false;
  for (std::size_t at = 0; at <= document.size(); ++at) {
    // The step past the end reads as a full stop, which flushes a word that ends the document.
    const char c = at < document.size() ? document[at] : '.';
    if (std::isalpha(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      continue;
    }
    if (!word.empty()) {
      Entry& entry = words_[word];
      // Document numbers start from 1, so a new entry, with 0, counts at once, and a repeat in the
      // same document does not.
      if (entry.last_document != document_) {
        entry.last_document = document_;
        ++entry.documents;
      }
      // Both words are in lower case by now, so first_ and second_ match only if given that way.
      phrase_found = phrase_found || (same_sentence && previous == first_ && word == second_);
      previous.swap(word);
      word.clear();
      same_sentence = true;
    }
    // "ab, cd" stays a pair, while "ab. cd" does not.
    same_sentence = same_sentence && c != '.';
  }
  phrase_documents_ += phrase_found ? 1 : 0;
}

std::vector<std::pair<std::string, std::uint32_t>> WordCensus::words() const {
  std::vector<std::pair<std::string, std::uint32_t>> out;
  out.reserve(words_.size());
  for (const auto& [word, entry] : words_)
    out.emplace_back(word, entry.documents);
  return out;
}

std::uint32_t WordCensus::documents(const std::string& word) const {
  const auto found = words_.find(word);
  return found == words_.end() ? 0 : found->second.documents;
}

}  // namespace zum::bench
