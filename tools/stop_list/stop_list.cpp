// zum-stop-list WORDS COMPILED: compiles a stop list into the form that a query parser loads in place of reading the
// word file, so that an instance compiles no stop list when it starts.

#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "core/base/scope_guard.h"
#include "core/runtime/shutdown.h"
#include "storage/channels/channel_layer.h"
#include "storage/startup/startup.h"
#include "text/word_lists/word_list.h"

namespace zum {
namespace {

void Require(StatusCode status, const std::string& step) {
  if (status != kOk) throw std::runtime_error("cannot " + step);
}

void Print(GlobalState* /*gsv*/, void* /*user_data*/, MessageLevel /*level*/, MessageCode /*code*/,
           const char* /*title*/, const char* text) {
  std::cerr << text << '\n';
}

// The words are folded as a parser folds them, with the built-in tables of an instance that was given no options.
void Compile(const std::string& words, const std::string& compiled) {
  GlobalState* gsv = nullptr;
  Require(UTL_gsv_new(&gsv, {.message_callback = Print}), "start");
  const ScopeGuard shut_down([gsv] { UTL_term(gsv, kSilentShutdown); });
  Require(QCT_init(gsv, 0, 0), "start the channel layer");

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
  if (argc != 3) {
    std::cerr << "usage: zum-stop-list WORDS COMPILED\n";
    return 2;
  }
  try {
    zum::Compile(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::cerr << "zum-stop-list: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
