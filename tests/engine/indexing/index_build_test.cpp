/*
 * Checks an index build from end to end: each test builds a small partition, reads the finished
 * index back as sorted lists and compares it with lists worked out by hand or with those of a
 * plain build. Where a text file could not give the tokens wanted, a stream hook replaces the
 * document reader and plays a script for each document, so that zones, values, failures and
 * extreme positions can be written down directly. The fixture holds the path of the last
 * partition, and its helpers for columns and value sizes read that one, so a build must store its
 * path before they are called. Later tests limit memory, stop the build or make a write fail, and
 * check what is left on disk.
 */
#include "engine/indexing/index_build.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include <gmock/gmock.h>

#include "core/base/characters.h"
#include "core/runtime/heap.h"
#include "core/runtime/memory.h"
#include "core/runtime/yield.h"
#include "core/streams/stream.h"
#include "engine/partition/document_table.h"
#include "messages/general.h"
#include "messages/index_progress.h"
#include "messages/word_index.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "support/faults.h"
#include "support/index_contents.h"
#include "support/temp_dir.h"
#include "text/documents/pipeline.h"

namespace zum::test {
namespace {

using testing::ElementsAre;
using Lists = IndexContents::Lists;

const TestStyle kWordCounts = {.format = PositionFormat::kWordCount};

std::string Repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i)
    all += text;
  return all;
}

/// A pipeline that gives each document the tokens of a script: words, "." and "¶", zones as "<name" and ">name",
/// "=word" at the position before, "@word" with the values 7 and 9, "FIELD:text", "FIELD#bytes", "ABANDON" and
/// "FAIL".
struct ScriptStream : Dstr {
  // Keeps only the pointer to the scripts, so the vector must outlive each build that runs with
  // the hook. `open` picks the script by the document's key, counted from 0, and `at` throws if
  // there are fewer scripts than documents.
  static StatusCode New(GlobalState* /*gsv*/, void* scripts, Dstr** out) {
    auto* stream = new ScriptStream();
    stream->scripts = static_cast<std::vector<std::string>*>(scripts);
    stream->open = [](GlobalState*, Dstr* self, const DstrDocRef* document) {
      auto* me = static_cast<ScriptStream*>(self);
      me->rest = std::istringstream(me->scripts->at(document->key));
      return kOk;
    };
    stream->next = [](GlobalState*, Dstr* self) { return static_cast<ScriptStream*>(self)->token(); };
    stream->free = [](GlobalState*, Dstr* self) {
      delete static_cast<ScriptStream*>(self);
      return kOk;
    };
    *out = stream;
    return kOk;
  }

  // Splits the script at white space and tells the kind of each item by its first character, or by
  // a ':' or '#' inside it. `value` points into `record` or `item`, both of which the next call
  // overwrites, so a token's value holds only until then.
  int token() {
    if (!(rest >> item)) return kEnd;
    if (item == "FAIL") return kFailed;
    if (item == "ABANDON") return kTokenAbandon;
    value = &record;
    if (item[0] == '<' || item[0] == '>') {
      // The name is the rest of the item, and a lone ">" gives an empty one, which the zone test
      // uses to end the innermost open zone.
      record.zone = {&item[1], item[0] == '<' ? DstrZoneMark::kBegin : DstrZoneMark::kEnd};
      return kTokenZone;
    }
    if (item[0] == '=' || item[0] == '@') {
      // Both forms carry 7 and 9. The two flags at the end tell them apart: the first is set for
      // '=', the second for '@'.
      record.word = {&item[1], 7, 9, item[0] == '=', item[0] == '@'};
      return kTokenWordRecord;
    }
    // The separator becomes a NUL, so that one buffer holds the field's name and its value as two
    // strings. For "TITLE#xx" the separator is at 5 and the size is 8, which gives 8 - 5 - 1 = 2
    // bytes; with ':' the count is 0 and the text ends at its NUL.
    if (const std::size_t colon = item.find_first_of(":#"); colon != std::string::npos) {
      const std::size_t bytes = item[colon] == '#' ? item.size() - colon - 1 : 0;
      item[colon] = '\0';
      record.field = {item.c_str(), 0, bytes, &item[colon + 1]};
      return kTokenField;
    }
    value = item.c_str();
    if (item == ".") return kTokenSentenceEnd;
    return item == "¶" ? kTokenParagraph : kTokenWord;
  }

  std::vector<std::string>* scripts = nullptr;
  std::istringstream rest;
  std::string item;
  DstrTokenValue record{};
};

class IndexBuild : public ::testing::Test {
 protected:
  // The documents are built with empty texts, since their tokens come from the scripts. The hook
  // is taken out again before returning: it points to the parameter `scripts`, which ends with
  // this call, and later builds of the same test may read real files.
  IndexContents index_scripts(PartitionBuilder* builder, std::vector<std::string> scripts, FwiJob job = {}) {
    EXPECT_EQ(LexpipeSetStreamHook(gsv, ScriptStream::New, &scripts), kOk);
    path = builder->build(std::vector<TestDocument>(scripts.size(), ""), job);
    EXPECT_EQ(LexpipeSetStreamHook(gsv, nullptr, nullptr), kOk);
    return ReadIndex(state, path);
  }

  // The stored size of the field for each row of the last partition's ".ddd" table, the NUL of a
  // text included.
  std::vector<std::int32_t> value_sizes(const char* name) {
    ScopedQdb ddd(gsv);
    EXPECT_EQ(ddd.open((path + ".ddd").c_str()), kOk);
    std::vector<std::int32_t> sizes;
    for (RecNo row = 0; row < QDBN_count(gsv, ddd.get(), name); ++row)
      sizes.push_back(QDBN_size(gsv, ddd.get(), name, row));
    return sizes;
  }

  /// Of the last partition, joined by '|'.
  std::string column(const char* name) { return DocumentColumn(gsv, path, name); }

  // Replaces the first place where `from` stands in the style under the test's root. `from` must
  // be there: otherwise `find` gives `npos` and `replace` throws. Builders with another root have
  // their own style file, which this leaves alone.
  void edit_index_style(const std::string& from, const std::string& to) {
    std::string text = dir.read("style/style.did");
    dir.write("style/style.did", text.replace(text.find(from), from.size(), to));
  }

  std::ptrdiff_t files_in(const char* directory) {
    return std::distance(std::filesystem::directory_iterator(dir / directory), {});
  }

  TempDir dir;
  TestState state;
  // Initialised from `state`, which must therefore stay declared before it.
  GlobalState* gsv = state.gsv();
  std::string path;
};

// The positional form is paragraph.sentence.word, each from 0: "d" opens the second paragraph at
// 1.0.0. Word counts run from 1 through the whole document, and breaks take numbers too: the full
// stop takes 3, so "c" is 4, and the blank line takes 5 and 6, so "d" is 7. The lengths there are
// two more than the last word's number, 8 + 2 = 10 and 1 + 2 = 3, and an empty document has 1.
TEST_F(IndexBuild, NumbersTheWordsInBothFormats) {
  const std::vector<TestDocument> documents = {"a b. c\n\nd a", "", "b"};
  PartitionBuilder positional(state, dir / "p");
  const IndexContents places = ReadIndex(state, positional.build(documents));
  EXPECT_EQ(places.words,
            (Lists{{"a", "0:0.0.0 0:1.0.1"}, {"b", "0:0.0.1 2:0.0.0"}, {"c", "0:0.1.0"}, {"d", "0:1.0.0"}}));
  EXPECT_THAT(places.lengths, ElementsAre(5, 0, 1));

  PartitionBuilder counting(state, dir / "c", kWordCounts);
  const IndexContents counts = ReadIndex(state, counting.build(documents));
  EXPECT_EQ(counts.words, (Lists{{"a", "0:1 0:8"}, {"b", "0:2 2:1"}, {"c", "0:4"}, {"d", "0:7"}}));
  EXPECT_THAT(counts.lengths, ElementsAre(10, 1, 3));
  EXPECT_EQ(counts.documents, 3);
}

// Clusters are parted by '|' and their words by spaces. "Smyth" joins "Smith" only by sound, and
// "walks" joins "walk" by stem and by sound but not by case.
TEST_F(IndexBuild, ClustersTheWordsByCaseStemAndSound) {
  PartitionBuilder builder(state, dir.path());
  const IndexContents index = ReadIndex(state, builder.build({"walks Smyth walk smith WALK Smith"}));
  EXPECT_EQ(index.clusters, (Lists{{"CASEDEX", "Smith smith|Smyth|WALK walk|walks"},
                                   {"STEMDEX", "Smith smith|Smyth|WALK walk walks"},
                                   {"SOUNDEX", "Smith smith Smyth|WALK walk walks"}}));
}

// Words and sentences are numbered 0 to 255. After 255 words "last" still gets 255, and "first"
// carries over to sentence 1; after 256 sentences it carries over to paragraph 1. Paragraph 65535
// is the last, so there is nothing to carry into: later words stay in it, and "first" ends up at
// 65535.255.254.
TEST_F(IndexBuild, PositionsBeyondTheFormatCarryOverOrSaturate) {
  PartitionBuilder builder(state, dir.path());
  const IndexContents index =
      index_scripts(&builder, {Repeated("w ", 255) + "last first", Repeated("w . ", 256) + "first",
                               Repeated("¶ ", 65535) + "last ¶ beyond ¶ first"});
  EXPECT_EQ(index.words.at("last"), "0:0.0.255 2:65535.0.0");
  EXPECT_EQ(index.words.at("first"), "0:0.1.0 1:1.0.0 2:65535.255.254");
  EXPECT_TRUE(state.reported(msg::kSentenceCut) && state.reported(msg::kParagraphCut));
}

// In the first document the lone ">" ends the inner "z" at 2-2, and ">z" the outer one at 1-3; the
// "empty" zones hold no word and are not stored. In the second, ">stray" ends nothing, and "z" is
// closed by the end of the document. Words inside "NoIndex" are left out but still counted: in the
// last document "x" takes 2, so "b" is 3.
TEST_F(IndexBuild, ZonesNestAndEndWithTheirDocument) {
  PartitionBuilder builder(state, dir.path(), kWordCounts);
  const IndexContents index =
      index_scripts(&builder, {"<z a <z b > c >z <empty <empty >empty >empty", "a <z b >stray",
                               ">NoIndex a <NoIndex <noindex x >noindex y", "a <NoIndex x >NoIndex b"});
  EXPECT_EQ(index.zones, (Lists{{"z", "0:1-3 0:2-2 1:2-2"}, {"NoIndex", "2:2-3 3:2-2"}, {"noindex", "2:2-2"}}));
  EXPECT_EQ(index.words, (Lists{{"a", "0:1 1:1 2:1 3:1"}, {"b", "0:2 1:2 3:3"}, {"c", "0:3"}}));
  EXPECT_TRUE(state.reported(msg::kZoneEndUnmatched));
}

TEST_F(IndexBuild, KeepsTheValuesOfWordsAndFields) {
  PartitionBuilder builder(state, dir.path(), {.format = PositionFormat::kWordCount, .fields = "varwidth: TITLE dti"});
  // The replacement repeats the line that it looks for, and so adds the new fields after it.
  edit_index_style("varwidth: FWWORD wwv",
                   "varwidth: FWWORD wwv\nvarwidth: Location wa0\nvarwidth: Qualify wa1\n"
                   "constant: Location_Bytes unsigned-integer 2\nconstant: Qualify_Bytes unsigned-integer 1");
  const IndexContents index =
      index_scripts(&builder, {"one two =same @given after", "TITLE:second UNKNOWN:x " + Repeated("x", 251) + " one"},
                    {.occurrences_per_pass = 6});
  // L is the location in hex, here the bytes of the words before: "two" has 3 and "same" 6. The
  // 251 letters of the word that is too long are not indexed, yet they count for the location, 251
  // = fb, and take position 1, so "one" stands at 2. The values of "@given" also hold for the
  // plain word after it.
  EXPECT_EQ(index.words, (Lists{{"one", "0:1 1:2[L:fb]"},
                                {"two", "0:2[L:3]"},
                                {"same", "0:2[L:6]"},
                                {"given", "0:3[TL:7,9]"},
                                {"after", "0:4[TL:7,9]"}}));
  EXPECT_TRUE(state.reported(msg::kWordTooLong));
  EXPECT_EQ(column("TITLE"), "|second");
}

struct LongValueCase {
  const char* name;
  char form;             ///< ':' a text, '#' bytes.
  std::size_t length;    ///< Of the value, without a NUL.
  std::int32_t stored;   ///< Bytes of the value in the table.
  bool indexed;          ///< Whether the document's words are.
  MessageCode reported;  ///< 0: nothing.
};

class LongFieldValues : public IndexBuild, public testing::WithParamInterface<LongValueCase> {};

// A value's length, its NUL counted, is kept in two bytes. One value too long for them loses the others nothing.
TEST_P(LongFieldValues, AreCutOrLeaveTheirDocumentOutAlone) {
  const LongValueCase& value = GetParam();
  PartitionBuilder builder(state, dir.path(), {.format = PositionFormat::kWordCount, .fields = "varwidth: TITLE dti"});
  const std::string field = std::string("TITLE") + value.form + std::string(value.length, 'x');
  // The document under test stands between two ordinary ones, and its field between two words. If
  // it is left out, the word already read before the field must vanish as well.
  const IndexContents index = index_scripts(&builder, {"a TITLE:first", "b " + field + " own", "c TITLE:last"});
  ASSERT_EQ(index.documents, 3) << state.text();
  const Lists indexed = {{"a", "0:1"}, {"b", "1:1"}, {"c", "2:1"}, {"own", "1:2"}};
  const Lists left_out = {{"a", "0:1"}, {"c", "2:1"}};
  EXPECT_EQ(index.words, value.indexed ? indexed : left_out);
  // 2147483648 is 0x80000000, the bit that marks a document as deleted.
  EXPECT_EQ(column(kSecurityField), value.indexed ? "0|0|0" : "0|2147483648|0");
  // "first" and "last" take 5 + 1 and 4 + 1 bytes with their NUL.
  EXPECT_THAT(value_sizes("TITLE"), ElementsAre(6, value.stored, 5));
  // Both messages are checked in each case, so the one that does not belong must be absent, and
  // with 0 neither may appear.
  for (const MessageCode code : {msg::kFieldValueCut.code, msg::kFieldValueTooLarge.code})
    EXPECT_EQ(state.reported(code), code == value.reported) << state.text();
}

// Two bytes count up to 65535. A text of 65534 letters just fits with its NUL; one of 65535 would
// need 65536 and loses a letter, with a warning. Bytes have no NUL, so 65535 of them fit, and one
// more is not cut: nothing is stored and the document is left out.
INSTANTIATE_TEST_SUITE_P(
    IndexBuild, LongFieldValues,
    testing::Values(LongValueCase{"TextBelowTheBound", ':', 65533, 65534, true, 0},
                    LongValueCase{"TextAtTheBound", ':', 65534, 65535, true, 0},
                    LongValueCase{"TextOneOver", ':', 65535, 65535, true, msg::kFieldValueCut.code},
                    LongValueCase{"TextFarOver", ':', 70000, 65535, true, msg::kFieldValueCut.code},
                    LongValueCase{"BytesAtTheBound", '#', 65535, 65535, true, 0},
                    LongValueCase{"BytesOneOver", '#', 65536, 0, false, msg::kFieldValueTooLarge.code}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(IndexBuild, TellsItsProgressAndTakesTheGatewaysValues) {
  // Static, so that the callback can reach it without a capture. It would keep the values of an
  // earlier run of the test, hence the `clear`.
  static std::vector<int> percents;
  percents.clear();
  PartitionBuilder builder(state, dir.path(), {.fields = "varwidth: TITLE dti"});
  // Gives a title to the second file only and fails for the others. The expected column shows that
  // such a failure leaves the title empty and the build goes on. With twelve documents or more,
  // "12.txt" would match too.
  const GatewayValueReader title_of_second = [](GlobalState*, CollectionHandle*, const char* key,
                                                FunctionRef<StatusCode(const char*, const char*)> store) {
    return std::string_view(key).ends_with("2.txt") ? store("TITLE", "two") : kFailed;
  };
  path = builder.build(std::vector<TestDocument>(8, "a"),
                       {.progress = [](GlobalState*, CollectionHandle*, int percent) { percents.push_back(percent); },
                        .gateway_values = title_of_second});
  EXPECT_THAT(percents, ElementsAre(50, 90));
  EXPECT_EQ(column("TITLE"), "|two||||||");
}

TEST_F(IndexBuild, DocumentsThatCannotBeReadAreMarkedAsDeleted) {
  PartitionBuilder builder(state, dir.path(), kWordCounts);
  // Listing and indexing are separate steps here, so that the second file can be removed after it
  // was listed.
  path = builder.list_documents({"a", "missing", {"gone", {{kSecurityField, "0x80000005"}}}, "a"});
  std::filesystem::remove(dir / "docs/2.txt");
  ASSERT_EQ(builder.index(path), kOk) << state.text();
  const IndexContents index = ReadIndex(state, path);
  EXPECT_EQ(index.words, (Lists{{"a", "0:1 3:1"}}));
  EXPECT_EQ(index.lengths[2], 0);
  // The unreadable document gets 0x80000000. The third had 0x80000005 = 2147483653 from the start
  // and keeps its low bits.
  EXPECT_EQ(column(kSecurityField), "0|2147483648|2147483653|0");

  // A stream that fails midway also marks its document as deleted, but the zone read until then
  // stays in the index.
  EXPECT_EQ(index_scripts(&builder, {"<z a FAIL", "ABANDON", "a"}).zones, (Lists{{"z", "0:1-1"}}));
  EXPECT_EQ(column(kSecurityField), "2147483648|2147483648|0");
}

TEST_F(IndexBuild, StopAndGoListsChooseTheWords) {
  PartitionBuilder builder(state, dir.path(), kWordCounts);
  dir.write("style/style.go", "th.*\n");
  EXPECT_THAT(ReadIndex(state, builder.build({"the cat thereby"})).order, ElementsAre("the", "thereby"));
  // The go list of the step before is still in place, so both apply. The stop list tells case:
  // "the" goes and "The" stays. Words left out keep their numbers, which puts "thereby" at 3.
  dir.write("style/style.stp", "the\n");
  EXPECT_EQ(ReadIndex(state, builder.build({"the The thereby the"})).words,
            (Lists{{"The", "0:2"}, {"thereby", "0:3"}}));

  // Without the case clusters "the" also stops "The", and the forms of "cat" become one word in
  // capitals. The edited style belongs to the test's root, so it is copied over that of this
  // builder.
  PartitionBuilder folding(state, dir / "folding", kWordCounts);
  edit_index_style("fixwidth: CASEDEX", "fixwidth: UNUSED");
  dir.write("folding/style/style.did", dir.read("style/style.did"));
  dir.write("folding/style/style.stp", "the\n");
  EXPECT_EQ(ReadIndex(state, folding.build({"the The cat Cat"})).words, (Lists{{"CAT", "0:3 0:4"}}));
}

TEST_F(IndexBuild, WithoutCaseClustersWordsAreKeptAsTheLanguageCapitalisesThem) {
  PartitionBuilder builder(state, dir.path(), kWordCounts);
  edit_index_style("fixwidth: CASEDEX", "fixwidth: UNUSED");
  // Asks the language itself for the expected form, so the test does not depend on what its table
  // holds. The literals below are split after \x81 because the letters "be" are hex digits and
  // would be read as part of the escape.
  const auto capitals = [&](const char* word) {
    std::array<char, 256> upper{};
    (void)Uppercpy(gsv, upper.data(), word, upper.size());
    return std::string(upper.data());
  };
  // Bytes above 127 take the language's table; a language's own routine is called.
  EXPECT_EQ(ReadIndex(state, builder.build({"caf\x82 \x81"
                                            "ber"}))
                .words,
            (Lists{{capitals("caf\x82"), "0:1"},
                   {capitals("\x81"
                             "ber"),
                    "0:2"}}));
  // Stays in place until the test ends; from here on `capitals` would give the bracketed form too.
  gsv->language.Uppercpy = [](GlobalState*, char* out, const char* word, std::size_t size) {
    return std::snprintf(out, size, "<%s>", word);
  };
  EXPECT_EQ(ReadIndex(state, builder.build({"caf\x82 \x81"
                                            "ber"}))
                .words,
            (Lists{{"<caf\x82>", "0:1"},
                   {"<\x81"
                    "ber>",
                    "0:2"}}));
}

TEST_F(IndexBuild, ManyPassesGiveWhatOneGives) {
  // The fixed seed gives the same pages in each run.
  std::mt19937 random(7);
  const std::vector<TestDocument> pages = RandomPages(&random, 60);
  for (const PositionFormat format : {PositionFormat::kParagraphSentenceWord, PositionFormat::kWordCount}) {
    const std::string root = format == PositionFormat::kWordCount ? "c" : "p";
    PartitionBuilder builder(state, dir / root, {.format = format, .html = true});
    const IndexContents expected = ReadIndex(state, builder.build(pages));
    EXPECT_EQ(expected.zones.size(), 2U);
    // Forgets the messages of the build with the default capacity, so that the report of merged
    // passes below must come from the small ones.
    state.clear_messages();
    for (const std::uint32_t capacity : {110, 700})
      ExpectSameIndex(ReadIndex(state, builder.build(pages, {.occurrences_per_pass = capacity})), expected);
    EXPECT_TRUE(state.reported(msg::kMergingPasses));
    // Three partitions of two files each, ".ddd" and ".did": the passes leave no temporary files.
    EXPECT_EQ(files_in((root + "/parts").c_str()), 6);
  }
}

// The second document has 20 words for a store of 10. It is skipped whole, with its zone and a
// length of 0, while the one after it is indexed as usual.
TEST_F(IndexBuild, WhatExceedsALimitIsSkippedWithAWarning) {
  PartitionBuilder builder(state, dir.path(), kWordCounts);
  const IndexContents index =
      index_scripts(&builder, {"a b", "<z " + Repeated("a big ", 10), "b"}, {.occurrences_per_pass = 10});
  EXPECT_EQ(index.words, (Lists{{"a", "0:1"}, {"b", "0:2 2:1"}}));
  EXPECT_THAT(index.lengths, ElementsAre(4, 0, 3));
  EXPECT_TRUE(index.zones.empty() && state.reported(msg::kDocumentTooLarge));

  // A word keeps the documents that its list holds below the limit.
  EXPECT_EQ(index_scripts(&builder, {"rare often", Repeated("often ", 50), "often"}, {.list_size_limit = 30}).words,
            (Lists{{"often", "0:2"}, {"rare", "0:1"}}));
  // The third document has "often" just once, and still only the first is kept: a list ends at the
  // first document that does not fit, and later ones are not added even if they are short.
  EXPECT_TRUE(state.reported(msg::kWordListTooLarge));
  EXPECT_EQ(index_scripts(&builder, {}).documents, 0);
}

/// While it lives, the memory layer has no block larger than `largest` bytes.
class SmallBlocksOnly {
 public:
  SmallBlocksOnly(GlobalState* gsv, std::size_t largest) : gsv_(gsv), normal_(gsv->memory.hooks.alloc) {
    // Static because the hook is a plain function and cannot capture. All objects share this one
    // limit, so only one should live at a time. It is set before the hook that reads it is put in.
    largest_ = largest;
    gsv->memory.hooks.alloc = [](GlobalState* g, std::size_t size) {
      return size > largest_ ? nullptr : MEM_os_alloc(g, size);
    };
  }
  // Puts back the hook found on construction. A copy would do so a second time, which is why
  // copying is ruled out.
  ~SmallBlocksOnly() { gsv_->memory.hooks.alloc = normal_; }
  SmallBlocksOnly(const SmallBlocksOnly&) = delete;
  SmallBlocksOnly& operator=(const SmallBlocksOnly&) = delete;

 private:
  static inline std::size_t largest_ = 0;
  GlobalState* gsv_;
  void* (*normal_)(GlobalState*, std::size_t);
};

TEST_F(IndexBuild, HalvesTheOccurrenceStoreUntilItFits) {
  PartitionBuilder builder(state, dir.path());
  const std::vector<TestDocument> documents = {"a b c", "b c d"};
  const IndexContents expected = ReadIndex(state, builder.build(documents));
  // Collects the texts of the halvings and then clears all messages, so each call sees only what
  // came after the one before. Other messages must be checked before calling it.
  const auto halvings = [&] {
    std::vector<std::string> texts;
    for (const RecordedMessage& message : state.messages())
      if (message.code == msg::kIndexStoreHalved) texts.push_back(message.text);
    state.clear_messages();
    return texts;
  };
  const std::string first = "There is no memory for 200000 occurrences at a time; trying 100000";
  const std::string second = "There is no memory for 100000 occurrences at a time; trying 50000";
  {
    // Room for 50000 entries of 12 bytes, not for 100000.
    const SmallBlocksOnly memory(gsv, 800000);
    ExpectSameIndex(ReadIndex(state, builder.build(documents)), expected);
  }
  EXPECT_THAT(halvings(), ElementsAre(first, second));

  // Below 32768 occurrences it gives up.
  path = builder.list_documents(documents);
  {
    // 50000 entries need 600000 bytes and are refused as well. The 300000 bytes for 25000 would
    // just be allowed, so it is the lower bound that ends the attempts; the message about trying
    // 25000 is still given.
    const SmallBlocksOnly memory(gsv, 300000);
    EXPECT_EQ(builder.index(path), kFailed);
  }
  // Must come before `halvings`, which clears the messages.
  EXPECT_TRUE(state.reported(msg::kIndexOutOfMemory));
  EXPECT_THAT(halvings(),
              ElementsAre(first, second, "There is no memory for 50000 occurrences at a time; trying 25000"));
  EXPECT_FALSE(std::filesystem::exists(path + ".did"));
}

TEST_F(IndexBuild, TheApplicationCanStopTheWritingOfWordsAndClusters) {
  PartitionBuilder builder(state, dir.path());
  for (const YieldPoint stop_at : {YieldPoint::kIndexEntry, YieldPoint::kIndexComputation}) {
    SCOPED_TRACE(static_cast<int>(stop_at));
    static int stopping;
    // Assigned apart from the declaration, since the initialiser of a static runs only once and
    // the second round would keep the first value.
    stopping = static_cast<int>(stop_at);
    gsv->YieldFnc = [](void*, int where) -> std::int16_t { return where == stopping ? 1 : 0; };
    path = builder.list_documents({"a b c"});
    EXPECT_EQ(builder.index(path), kFailed);
    // Taken out at once, so that the steps after this build and the next round's listing are not
    // stopped.
    gsv->YieldFnc = nullptr;
    EXPECT_THAT(state.take_codes(), testing::Contains(msg::kStoppedByApplication));
    EXPECT_FALSE(std::filesystem::exists(path + ".did"));
  }
}

TEST_F(IndexBuild, AFailedWriteIsReportedAndLeavesNoTemporaryFiles) {
  PartitionBuilder builder(state, dir.path());
  const std::vector<TestDocument> documents = {"a b c", "b c d", "c d e"};
  const IndexContents expected = ReadIndex(state, builder.build(documents));
  // Round `nth` makes the nth write fail, so each write of the build fails once. The first round
  // in which the fault does not strike has passed the last write; it must succeed, and it ends the
  // loop.
  for (int nth = 1;; ++nth) {
    std::filesystem::remove_all(dir / "parts");
    std::filesystem::create_directory(dir / "parts");
    path = builder.list_documents(documents);
    // Set only after the list is written, so that the writes counted are those of the build. The 9
    // words exceed the 5 of a pass, which brings the temporary files of the passes into the test.
    const ScopedFault fault({Operation::kWrite}, nth);
    const StatusCode status = builder.index(path, {.occurrences_per_pass = 5});
    // Only a whole index is left behind.
    if (std::filesystem::exists(path + ".did")) ExpectSameIndex(ReadIndex(state, path), expected);
    // At most the partition's own two files. The directory is made anew each round, so the count
    // holds nothing from earlier ones.
    EXPECT_LE(files_in("parts"), 2) << nth;
    if (fault.struck()) continue;
    EXPECT_EQ(status, kOk);
    break;
  }
}

}  // namespace
}  // namespace zum::test
