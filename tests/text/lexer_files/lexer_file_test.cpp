/*
 * Checks where a style's lexer comes from: its compiled file, its definition, or the built-in word
 * lexer when there is neither. Each test arranges style.lex and style.lxt in a temporary
 * directory, then calls load(), which cuts a fixed sample and leaves the messages of that one load
 * in the state. The tokens show which lexer was used, and the messages show whether a definition
 * was compiled.
 */
#include "text/lexer_files/lexer_file.h"

#include <chrono>
#include <filesystem>

#include <gmock/gmock.h>

#include "messages/lexer.h"
#include "messages/lexer_progress.h"
#include "storage/lexer/compiled_file.h"
#include "storage/lexer/lexing.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

// WORD admits inner hyphens, so "a-b" is one token here but three under the built-in lexer; that
// is how the tests tell them apart.
constexpr const char* kEntries = R"(
  define: LETTER "[a-z]"
  token: WORD   "{LETTER}+(-{LETTER}+)*"
  token: EOS    "[.?!]"
  token: PARA   "\n\n+"
  token: MARKUP "<[^>]*>"
)";
// Kept apart from the other entries, so that a test can leave it out or put a faulty entry in its
// place.
constexpr const char* kWhite = "  token: WHITE \"[ \\t\\n]\"\n";

const Tokens kOwnTokens = {{kTokenWord, "a-b"}, {kTokenParagraph, "\n\n"}};

class LexerFileTest : public testing::Test {
 protected:
  void define(const std::string& entries) { dir.write("style.lex", "$control: 1\nlex:\n{" + entries + "}\n"); }

  /// The tokens of a sample under the style's lexer; none when that cannot be had.
  Tokens load() {
    // The codes checked afterwards must belong to this load alone.
    state.clear_messages();
    ScopedLexer lexer(gsv);
    // The extension given is neither .lex nor .lxt; both files are looked for beside it. Nothing
    // but kFailed counts as having no lexer.
    if (LexCdbLoad(gsv, lexer.get(), (dir / "style.ddd").c_str()) == kFailed) return {};
    return Lex(gsv, lexer.get(), "a-b\n\n");
  }

  // Sets the time outright instead of waiting, so the result does not hang on the clock's
  // resolution.
  void make_compiled_file_newer_by(std::chrono::seconds lead) {
    std::filesystem::last_write_time(dir / "style.lxt", std::filesystem::last_write_time(dir / "style.lex") + lead);
  }

  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
};

TEST_F(LexerFileTest, WithoutFilesTheWordLexerServes) {
  EXPECT_EQ(load(),
            Tokens({{kTokenWord, "a"}, {kTokenPunctuation, "-"}, {kTokenWord, "b"}, {kTokenParagraph, "\n\n"}}));
  EXPECT_THAT(state.codes(), testing::IsEmpty());
}

TEST_F(LexerFileTest, ADefinitionIsCompiledUnlessItsCompiledFormIsNewer) {
  const auto compiling_after = [](MessageCode reason) {
    return std::vector<MessageCode>{reason, msg::kLexFileReading, msg::kLexFileCompiling, msg::kLexFileSaving};
  };
  define(std::string(kEntries) + kWhite);
  EXPECT_EQ(load(), kOwnTokens);
  EXPECT_EQ(state.codes(), compiling_after(msg::kLexFileNotYetCompiled));

  dir.write("style.lxt", "stale");
  // Equal times count as out of date: the definition is compiled again and replaces the "stale"
  // contents, which could not be loaded.
  make_compiled_file_newer_by(std::chrono::seconds(0));
  EXPECT_EQ(load(), kOwnTokens);
  EXPECT_EQ(state.codes(), compiling_after(msg::kLexFileOutOfDate));

  make_compiled_file_newer_by(std::chrono::seconds(2));
  EXPECT_EQ(load(), kOwnTokens);
  // No messages at all means the compiled file was used as it stood.
  EXPECT_THAT(state.codes(), testing::IsEmpty());

  // The compiled file is enough without its definition.
  std::filesystem::remove(dir / "style.lex");
  EXPECT_EQ(load(), kOwnTokens);
}

TEST_F(LexerFileTest, ACompiledFileWithATokenThatCarriesNoTextIsDamaged) {
  const ScopedLexer damaged(gsv);
  // The pattern matches any character, newline included, but yields a zone token, which carries no
  // text. It compiles and saves without complaint; loading is what must refuse it.
  ASSERT_EQ(LEX_add_token(gsv, damaged.get(), ".|\\n", kTokenZone), kOk);
  ASSERT_EQ(LEX_compile(gsv, damaged.get()), kOk);
  ASSERT_EQ(LEX_save(gsv, damaged.get(), (dir / "style.lxt").c_str()), kOk);

  EXPECT_EQ(load(), Tokens());
  EXPECT_THAT(state.codes(), testing::ElementsAre(msg::kLexBadData));
}

TEST_F(LexerFileTest, AFaultyDefinitionIsExplainedAndNotSaved) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "token WHITE is not defined"},
      {"  token: WHITE \"[ \"\n", "pattern [  in line 9"},
      {"  token: BLACK \" \"\n", "BLACK"},
  };
  for (const auto& [last_entry, complaint] : cases) {
    define(std::string(kEntries) + last_entry);
    EXPECT_EQ(load(), Tokens());
    EXPECT_THAT(state.text(), testing::HasSubstr(complaint));
    // A compiled file left behind would be newer than the definition and hide the fault at the
    // next load.
    EXPECT_FALSE(dir.has("style.lxt"));
  }
}

}  // namespace
}  // namespace zum::test
