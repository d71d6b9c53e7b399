/*
 * Runs whole documents through the token pipeline and compares the result, written out as one
 * string, with what is expected. A test sets fields on the fake list, may write a description or
 * lexer file for the style, and then calls run(), which reopens the same pipeline on the fixture's
 * document. Because the pipeline object lives through the whole test, several tests check what it
 * keeps or drops from one open to the next. The last two tests drive the lexer stage alone, over
 * scripted input.
 */
#include "text/documents/pipeline.h"

#include <filesystem>
#include <random>

#include "document_fixture.h"
#include "messages/documents.h"
#include "support/faults.h"
#include "text/documents/default_stream.h"
#include "text/documents/lexer_stage.h"

namespace zum::test {
namespace {

class Pipeline : public DocumentFixture {
 protected:
  Pipeline() { EXPECT_EQ(LexpipeNew(gsv, tokens.out()), kOk); }

  std::string run() { return read(tokens.get()); }
  // The format's number with the field's name behind it: "1DOC" is format 1 read from DOC, and a
  // bare "4" is a format that names no field. It describes the latest open, so run() has to come
  // first.
  std::string format() {
    const char* field = nullptr;
    const DocumentFormat shape = DstrDftFormat(tokens->upstream, &field);
    return std::to_string(ToNumber(shape)) + (field != nullptr ? field : "");
  }

  ScopedDstr tokens{gsv};
};

TEST_F(Pipeline, CutsPlainTextAndHtmlIntoTokens) {
  set_file("DOC", "One two\nthree. Four,\n\n<title>caf&eacute;</title>");
  document.flags = DocRefFlag::kMarkList;
  // With no description the markup is ordinary text: "<" comes out as token 304 and "title" as a
  // word.
  EXPECT_THAT(run(), testing::StartsWith("One|two|three|(302)Four|(304 ,)(301)(304 <)title|"));
  // run() has already read to the end; asking again must repeat kEnd.
  EXPECT_EQ(tokens.next(), kEnd);
  EXPECT_TRUE(list.marked);

  // The same bytes now pass an HTML filter: the title becomes a zone and a field value, and the
  // entity &eacute; becomes the single byte 0x82.
  describe("field: DOC\n /filter = \"zone -html\"");
  EXPECT_EQ(run(),
            "One|two|three|(302)Four|(304 ,)(301)[TITLE:(309 <title>)caf\x82|:TITLE]{TITLE=caf\x82}(309 </title>)");
}

TEST_F(Pipeline, ChoosesTheSourceOfEachDocument) {
  set_file("DOC", "doc");
  list.fields["T"] = {"t"};
  EXPECT_EQ(run(), "doc|");
  EXPECT_EQ(format(), "1DOC");
  describe("field: T");
  EXPECT_EQ(run(), "t|");
  EXPECT_EQ(format(), "1T");

  describe("field: T\n /filter = nop", "filtered.dft");
  describe("field: T\n /filter = auto", "converted.dft");
  describe("field: T\nfield: DOC", "both.x");
  // Each case pairs a DOCFORMAT value with the text read and then format(). "filtered" finds
  // filtered.dft and gives "t|" and "3T". "converted" opens but fails on reading, hence "!" before
  // "2T". "both.x" has its own extension and joins two fields into "tdoc|". "BOTH.x" names no
  // file, as case counts, and the document falls back to DOC.
  const std::pair<const char*, const char*> cases[] = {
      {"filtered", "t|3T"}, {"", "doc|1DOC"}, {"converted", "!2T"}, {"both.x", "tdoc|4"}, {"BOTH.x", "doc|1DOC"}};
  for (const auto& [name, expected] : cases) {
    list.fields["DOCFORMAT"] = {name};
    const std::string text = run();
    EXPECT_EQ(text + format(), expected) << name;
  }
  // When the field is of the compound kind, its value is no longer the name of a description but
  // the text itself.
  list.fields["DOCFORMAT"] = {"compound", QdbStorageKind::kCompound};
  EXPECT_EQ(run(), "compound|");
  EXPECT_EQ(format(), "4");
}

TEST_F(Pipeline, KeepsTheLexerAndDescriptionWhileTheStyleStays) {
  directory.write(
      "style.lex",
      "$control: 1\nlex:\n{\ntoken: WORD \"[a-z,]+\"\ntoken: EOS \"[.]\"\ntoken: EOP \"\\n\"\ntoken: WHITE \" \"\n}\n");
  describe("constant: \"a,b c\"");
  set_file("DOC", "a,b");
  ASSERT_EQ(DstrOpen(gsv, tokens.get(), &document), kOk);
  EXPECT_EQ(tokens.next(), kTokenWord);

  // The first open has read the definition and saved style.lxt, so all three files exist. With
  // them gone, the next open can succeed in the same way just by using what the pipeline kept.
  for (const char* file : {"style.lex", "style.lxt", "style.dft"})
    EXPECT_TRUE(std::filesystem::remove(directory / file));
  // "a,b" stays one word because the style's own WORD pattern admits commas, and the text is the
  // description's constant, not DOC.
  EXPECT_EQ(run(), "a,b|c|");
  // A path that differs in case is another style. It has no files, so the default lexer cuts at
  // the comma and the text comes from DOC again.
  list.fields["_STYLE"] = {directory / "STYLE"};
  EXPECT_EQ(run(), "a|(304 ,)b|");
}

TEST_F(Pipeline, GivesNothingOfTheDocumentBeforeAfterAFailedOpen) {
  set_file("DOC", "one two three");
  ASSERT_EQ(DstrOpen(gsv, tokens.get(), &document), kOk);
  EXPECT_EQ(tokens.next(), kTokenWord);
  list.kind = DlstKindId::kUnassigned;
  EXPECT_EQ(run(), "not opened");
  EXPECT_TRUE(state.reported(msg::kEntryWithoutDocument));
  // Two words of the first document were still unread; after the failed open they must not come
  // out.
  EXPECT_EQ(tokens.next(), kFailed);

  list.kind = DlstKindId::kGenericQdb;
  list.fields.erase("DOC");
  EXPECT_EQ(run(), "not opened");
  EXPECT_EQ(tokens.next(), kFailed);
}

TEST_F(Pipeline, AReadErrorIsNotTheEndOfTheDocument) {
  set_file("DOC", std::string(20000, '\n'));
  FailEach({Operation::kRead}, [&](const ScopedFault& fault) {
    const bool failed = run().ends_with("!");
    // The text ends in "!" when reading fails, so this demands a visible failure exactly in the
    // runs where the fault struck.
    EXPECT_EQ(failed, fault.struck());
  });
}

TEST_F(Pipeline, TheDefaultHookSuppliesTheLexersInput) {
  using S = ScriptedStream;
  // Block "a", character 'b', the empty block and line "c" run together into "abc", and the end of
  // that line closes the word. "d" is a line of its own, so "e" starts afresh. The zone mark
  // passes through between words, and the abandon token appears as (299).
  S source({S::Block("a"),
            {'b'},
            S::Block(""),
            S::Text(kTokenLine, "c"),
            S::Text(kTokenLine, "d"),
            S::Block("e"),
            {kTokenZone, {.zone = {"Z", DstrZoneMark::kBegin}}},
            S::Block("f"),
            {kTokenAbandon}});
  const DstrFactory factory = [](GlobalState*, void* stream, Dstr** out) {
    *out = static_cast<ScriptedStream*>(stream);
    return kOk;
  };
  // The hook has to be set before LexpipeNew; the fixture's own pipeline was made earlier, so the
  // test makes a second one.
  ASSERT_EQ(LexpipeSetDefaultHook(gsv, factory, &source), kOk);
  ScopedDstr hooked(gsv);
  ASSERT_EQ(LexpipeNew(gsv, hooked.out()), kOk);
  document = {.style = ""};
  EXPECT_EQ(read(hooked.get()), "abc|d|e|[Z:f|(299)");
}

TEST_F(Pipeline, TokensAddUpToTheTextWhereverBlocksEndAndCarryTheirLengths) {
  std::mt19937 random(3);
  std::string text;
  // About one draw in forty adds 300 equal characters. That is longer than the largest small block
  // below, 250, so some runs are sure to cross a block's end at each of those sizes.
  while (text.size() < 5000)
    text.append(random() % 40 == 0 ? 300 : 1, "ab1 \n\n\t.,?"[random() % 10]);

  const auto cut = [&](std::size_t block_size) {
    ScriptedStream source(text, block_size);
    ScopedDstr stage(gsv);
    EXPECT_EQ(DstrLexNew(gsv, stage.out()), kOk);
    stage->upstream = &source;
    EXPECT_EQ(DstrOpen(gsv, stage.get(), &document), kOk);
    std::vector<std::pair<int, std::string>> items;
    std::string sum;
    for (int item = 0; (item = stage.next()) >= 0;) {
      // emplace_back returns the new pair, whose text is added to the sum; the sum must give back
      // the input without loss or repetition.
      sum += items.emplace_back(item, stage->text()).second;
      EXPECT_EQ(stage->text_view(), TextOf(stage->text())) << item;
    }
    EXPECT_EQ(sum, text);
    return items;
  };
  // The text cut as one single block is the yardstick for the smaller sizes.
  for (const std::size_t block_size : {1, 2, 7, 250})
    EXPECT_EQ(cut(block_size), cut(text.size())) << block_size;
}

// A NUL that raw bytes bring ends the token's text for every reader, the length handed on included, whether it comes
// in the first block, in a later one, or as a character of its own.
TEST_F(Pipeline, ATokensLengthEndsAtANulOfTheText) {
  using S = ScriptedStream;
  // The length is spelled out because a plain C string would stop at the first NUL.
  static constexpr std::string_view kText("xy ab,\0\0, cd\0 e", 15);
  const auto read_texts = [&](ScriptedStream source) {
    ScopedDstr stage(gsv);
    EXPECT_EQ(DstrLexNew(gsv, stage.out()), kOk);
    stage->upstream = &source;
    EXPECT_EQ(DstrOpen(gsv, stage.get(), &document), kOk);
    std::string texts;
    for (int item = 0; (item = stage.next()) >= 0;)
      texts.append(stage->text_view()).push_back('|');
    return texts;
  };
  // The run ",\0\0," is one token whose text stops after its first comma. The NUL behind "cd" is a
  // token of its own with empty text, which leaves two bars side by side.
  EXPECT_EQ(read_texts(S(kText, kText.size())), "xy| |ab|,| |cd|| |e|");
  // Blocks of four bytes put the first NULs into the second block, "b,\0\0", and the last one at
  // the head of the fourth.
  EXPECT_EQ(read_texts(S(kText, 4)), "xy| |ab|,| |cd|| |e|");
  EXPECT_EQ(read_texts(S({S::Block("xy ab,"), {0}, S::Block(", cd"), {0}, S::Block(" e")})), "xy| |ab|,| |cd|| |e|");
}

}  // namespace
}  // namespace zum::test
