// Running the rules of a `StemTable` over a word.

#include <string>

#include "core/base/characters.h"
#include "core/strings/strings.h"
#include "storage/languages/stem_table.h"

namespace zum {
namespace {

// Where `length` characters at a rule's `position` start; npos when the word has no room for them there.
std::size_t Locate(std::string_view word, int position, std::size_t length) {
  const std::size_t margin = static_cast<std::size_t>(position > 0 ? position : -position) - 1;
  if (margin + length > word.size()) return std::string_view::npos;
  return position > 0 ? margin : word.size() - margin - length;
}

bool Undouble(const StemTableRule& rule, std::string* word) {
  const std::size_t length = word->size();
  const auto undouble_at = [word](std::size_t at) {
    if ((*word)[at] == (*word)[at + 1]) word->erase(at, 1);
  };
  if (rule.position == kAnywhereInWord) {
    for (std::size_t at = 0; at + 1 < word->size(); ++at)
      undouble_at(at);
  } else if (const std::size_t at = Locate(*word, rule.position, 2); at != std::string::npos) {
    undouble_at(at);
  }
  return word->size() != length;
}

bool Replace(const StemTableRule& rule, std::size_t longest, std::string* word) {
  const auto replace_at = [&](std::size_t at) {
    if (at == std::string::npos || word->compare(at, rule.from.size(), rule.from) != 0) return false;
    if (word->size() - rule.from.size() + rule.to.size() > longest) return false;
    word->replace(at, rule.from.size(), rule.to);
    return true;
  };
  if (rule.position != kAnywhereInWord) return replace_at(Locate(*word, rule.position, rule.from.size()));

  bool replaced = false;
  for (std::size_t at = word->find(rule.from); replace_at(at); at = word->find(rule.from, at + rule.to.size()))
    replaced = true;
  return replaced;
}

bool CHR_apply_stem_rule(const StemTableRule& rule, std::size_t longest, std::string* word) {
  if (std::ssize(*word) < rule.min_length) return false;
  if (rule.kind == StemRuleKind::kJump) return true;
  return rule.kind == StemRuleKind::kDoubles ? Undouble(rule, word) : Replace(rule, longest, word);
}

}  // namespace

int CHR_stem_rules(GlobalState* gsv, const StemTable* table, char* out, const char* word, std::size_t size) {
  if (size == 0) return 0;
  const int length = Uppercpy(gsv, out, word, size);
  if (length < table->min_length) return length;

  // A loop that gets anywhere changes a character in each round, so one round for each is plenty.
  std::size_t rounds_left = size;
  std::string stem = out;
  for (std::size_t index = 0; index < table->rules.size();) {
    const StemTableRule& rule = table->rules[index];
    const std::size_t next = CHR_apply_stem_rule(rule, size - 1, &stem) ? rule.next_rule : index + 1;
    if (next <= index && rounds_left-- == 0) break;
    index = next;
  }
  return STR_copy(gsv, out, stem.c_str(), size);
}

}  // namespace zum
