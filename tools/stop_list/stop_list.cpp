// zum-stop-list WORDS COMPILED: compiles a stop list into the form that a query parser loads in place of reading the
// word file, so that an instance compiles no stop list when it starts.

#include <filesystem>
#include <string>

#include "text/word_lists/word_list.h"
#include "tool_support/tool_support.h"

namespace zum {
namespace {

using tool::Require;

// The words are folded as a parser folds them, with the built-in tables of an instance that was given no options.
void Compile(const std::string& words, const std::string& compiled) {
  const tool::Instance instance;
  GlobalState* gsv = instance.gsv();

  const std::string draft = compiled + ".new";
  ScopedWordLex list(gsv);
  Require(list.create(WordCase::kFolded), "make a word list");
  Require(WORDLEX_read(gsv, list.get(), words.c_str()), "read " + words);
  Require(WORDLEX_save(gsv, list.get(), draft.c_str()), "write " + draft);
  std::filesystem::rename(draft, compiled);
}

}  // namespace
}  // namespace zum

int main(int argc, char** argv) {
  return zum::tool::Main(argc, argv, "zum-stop-list", "WORDS COMPILED", 2,
                         [](char** arguments) { zum::Compile(arguments[0], arguments[1]); });
}
