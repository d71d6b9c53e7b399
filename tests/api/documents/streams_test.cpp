/*
 * Tests the delivery of document texts as streams, and the highlighting of search hits in them.
 * Hits are checked in two ways: as items within a stream, and as places that `ZumHighlightKV`
 * finds when the caller supplies the text itself. Both are turned into text with brackets around
 * each hit, so they can be compared with one expected string. Other tests cover the stream kinds,
 * piece sizes, character sets and which query the hits come from.
 */
#include <fstream>
#include <iterator>

#include "reading.h"
#include "support/test_state.h"

namespace zum::test {
namespace {

using ::testing::ElementsAre;

class Streams : public SessionTest {
 protected:
  // The caller frees the result. A failure is recorded but does not stop the test, so the pointer
  // may be null.
  ZumHighlightReadResult* highlight(ZumSearch search, std::int32_t mode = ZUM_HIGHLIGHT_POSITIONS) {
    auto args = ZUM_RECORD_INIT(ZumHighlightReadArgs);
    args.search = search;
    args.mode = mode;
    ZumHighlightReadResult* result = nullptr;
    EXPECT_EQ(ZumHighlightRead(session, &args, &result), ZUM_OK) << session.complaints();
    return result;
  }

  // The chunk with its hits in brackets.
  static std::string Marked(ZumHighlightReadResult* result, std::string chunk) {
    // The result keeps its position in the text from one call to the next, so the chunks of a
    // document must be passed in order and without gaps.
    const ZumStatus status = ZumHighlightKV(result, chunk.data(), static_cast<std::int32_t>(chunk.size()));
    if (status != ZUM_OK) return Failure(status);
    // Goes from the last place to the first, because each insertion shifts everything after it.
    for (int i = result->place_count - 1; i >= 0; --i) {
      const std::uint32_t place = result->places[i];
      // A place packs an offset and a length. The closing bracket goes in first: for offset 4 and
      // length 3 it lands at 7, and the opening one at 4 cannot disturb it.
      chunk.insert(ZUM_PLACE_OFFSET(place) + ZUM_PLACE_LENGTH(place), "]").insert(ZUM_PLACE_OFFSET(place), "[");
    }
    return chunk;
  }

  // Sentences and paragraphs beyond what a position can number, with the word "fish" here and there.
  void expect_every_hit_marked(const TestCollection& collection) {
    std::vector<std::string> pieces;
    for (int i = 0; i < 900; ++i) {
      // The first 300 words and those after 650 run on without a full stop, and the ones between
      // are sentences of one word.
      const char* gap = i < 300 || i > 650 ? " " : ". ";
      // Multiples of 97 below 900 give ten hits, from 0 to 873, and the last word added below
      // makes eleven. Words 700 and 701 each end a paragraph.
      pieces.push_back(std::string(i % 97 == 0 ? "Fish" : "Word") + (i == 700 || i == 701 ? ".\n\n" : gap));
    }
    pieces.emplace_back("fish\n");
    std::string text;
    std::string marked;
    for (const std::string& piece : pieces) {
      text += piece;
      // Pieces that do not begin with W are hits, and "Fish" and "fish" both have four letters.
      marked += piece[0] == 'W' ? piece : "[" + piece.substr(0, 4) + "]" + piece.substr(4);
    }
    collection.add({text});
    const TestSearch search(session, "fish");
    EXPECT_EQ(Streamed(session, StreamArgs(0, ZUM_STREAM_HITS, search)), marked);
    // Asking for 7 characters at a time must not lose, move or split a hit.
    EXPECT_EQ(Streamed(session, StreamArgs(0, ZUM_STREAM_HITS, search), 7), marked);

    ZumHighlightReadResult* result = highlight(search);
    ASSERT_NE(result, nullptr);
    std::string scanned;
    for (const std::string& piece : pieces) {
      // Cutting after five characters puts the word and one more character in the first chunk. The
      // rest is often empty, so empty chunks are covered too.
      scanned += Marked(result, piece.substr(0, 5));
      scanned += Marked(result, piece.substr(5));
    }
    EXPECT_EQ(scanned, marked);
    EXPECT_EQ(ZumHighlightReadFree(result), ZUM_OK);
    EXPECT_EQ(session.complaints(), "");
  }
};
ZUM_WITH_AND_WITHOUT_THREADS(Streams);

TEST_P(Streams, HitsLieWhereIndexingCountedThem) { expect_every_hit_marked(TestCollection(session, dir)); }

TEST_P(Streams, HitsLieWhereIndexingNumberedThem) {
  // Takes the word list definition from an installed style, so the same checks run on an index
  // built under different settings.
  std::ifstream index(std::string(InstallationPath()) + "/wordcount/style/style.did");
  expect_every_hit_marked(Styled(session, dir, {{"did", {std::istreambuf_iterator<char>(index), {}}}}));
}

TEST_P(Streams, EachKindDeliversItsFormInPiecesOfTheAskedSize) {
  const TestCollection collection(session, dir);
  collection.add({"A marvellous fish.  \r\n"});
  const TestSearch search(session, "fish");
  // A search without a query has results but no hits, so its stream of hits is plain text.
  const TestSearch everything(session, nullptr);
  const std::string text = "A marvellous fish.\n";
  // Pairs each request with its text or failure. Raw keeps the trailing blanks and the carriage
  // return that the text form drops.
  const std::pair<ZumDocStreamNewArgs, std::string> cases[] = {
      {StreamArgs(1), text},
      {StreamArgs(1, ZUM_STREAM_RAW), "A marvellous fish.  \r\n"},
      {StreamArgs(1, ZUM_STREAM_CONVERTED), text},
      {StreamArgs(1, ZUM_STREAM_CONVERTED_HITS, search), "A marvellous [fish].\n"},
      {StreamArgs(1, ZUM_STREAM_HITS, everything), text},
      {StreamArgs(1, ZUM_STREAM_HITS), "<-13>"},
      {StreamArgs(0), "<-13>"},
      {StreamArgs(1, 5), "<-14>"},
      {StreamArgs(99), "<-2>"},
      {StreamArgs(1U << 30), "<-25>"},
  };
  for (const auto& [args, expected] : cases)
    EXPECT_EQ(Streamed(session, args), expected) << args.kind;
  // A piece ends before a word that would exceed 5 characters, hence "A ". The word "marvellous"
  // has 10 and cannot fit at all, so it is delivered whole with status 15.
  EXPECT_EQ(Streamed(session, StreamArgs(1), 5, "|"), "A |marvellous<15>| fish|.\n");

  // Runs all the cases again, refused ones included, and expects no more blocks in use than
  // before.
  const std::size_t before = session.blocks_in_use();
  for (const auto& [args, expected] : cases)
    Streamed(session, args);
  EXPECT_EQ(session.blocks_in_use(), before);

  // Deliberately not freed, so the session ends with a stream still open.
  ZumDocStream left_open = nullptr;
  EXPECT_EQ(ZumDocStreamNew(session, &left_open, &cases[0].first), ZUM_OK);
  EXPECT_EQ(ZumDocStreamNew(session, nullptr, &cases[0].first), ZUM_ERROR_BAD_ARGUMENT);
}

TEST_P(Streams, MarkupIsOptionalAndLayoutBecomesWhiteSpace) {
  // The zone filter removes the tags, and the constant sits at row 3, column 12. In a stream that
  // position becomes two line ends and a run of blanks.
  const char* layout =
      "$control: 1\ndft:\n{\nfield: DOC\n /filter = zone\nconstant: \"end\"\n /row = 3\n /col = 12\n}\n";
  const TestCollection collection = Styled(session, dir, {{"dft", layout}});
  collection.add({"<b>big</b> fish"});
  const TestSearch search(session, "fish");
  EXPECT_THAT(Streamed(session, StreamArgs(1, ZUM_STREAM_HITS, search)),
              ::testing::MatchesRegex("big \\[fish]\n\n +end"));
  EXPECT_THAT(Streamed(session, StreamArgs(1, ZUM_STREAM_MARKUP)), ::testing::StartsWith("<b>big</b> fish\n\n"));
  EXPECT_EQ(Streamed(session, StreamArgs(1, ZUM_STREAM_RAW)), Streamed(session, StreamArgs(1)));
}

TEST_P(Streams, AReadEndsBeforeItsItemCountWraps) {
  std::string text;
  std::string marked;
  // Each round yields a hit and a comma, so one unlimited read would need about 66000 items, more
  // than the 65535 that a 16-bit count can hold.
  for (int i = 0; i < 33000; ++i) {
    text += "ox,";
    marked += "[ox],";
  }
  const TestCollection collection(session, dir);
  collection.add({text});
  const TestSearch search(session, "ox");
  // Compares inside EXPECT_TRUE, so a mismatch does not print or diff two strings of some 165000
  // characters.
  EXPECT_TRUE(Streamed(session, StreamArgs(1, ZUM_STREAM_HITS, search), INT32_MAX) == marked + "\n");
}

TEST_P(Streams, TextsCrossInTheSessionsCharacterSet) {
  const TestCollection collection = Styled(session, dir, {{"ddd", kTitledTable}});
  collection.add({"un caf\x82 noir"});
  auto spawn = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  // The spawned session reads the same collection in another character set, where the accented
  // letter is 0xE9 and not 0x82.
  spawn.character_map = "8859";
  ZumSession latin = nullptr;
  ASSERT_EQ(ZumSessionSpawn(session, &latin, &spawn), ZUM_OK);

  EXPECT_EQ(Streamed(latin, StreamArgs(1, ZUM_STREAM_HITS, TestSearch(latin, "caf\xE9"))), "un [caf\xE9] noir\n");
  // A raw stream is not converted, so the byte from the file comes through as it is.
  EXPECT_EQ(Streamed(latin, StreamArgs(1, ZUM_STREAM_RAW)), "un caf\x82 noir");
  EXPECT_EQ(WriteText(latin, 1, "TITLE", "Caf\xE9"), ZUM_OK);
  EXPECT_EQ(FieldOf(latin, 1, "TITLE"), "Caf\xE9");
  // Written as 0xE9 in one session and read as 0x82 in the other, so the stored title is converted
  // for each.
  EXPECT_EQ(FieldOf(session, 1, "TITLE"), "Caf\x82");
  EXPECT_EQ(ZumSessionFree(latin), ZUM_OK);
}

TEST_P(Streams, HighlightsNameTheirWords) {
  const std::string text = "Tuna eat cod, and cod eat fish";
  const TestCollection collection(session, dir);
  collection.add({text});
  const TestSearch search(session, "cod <or> tuna");
  // Lists the word of each hit, or "?" where the mode supplies none, and ends with the marked
  // text.
  const auto words = [&](std::int32_t mode) {
    ZumHighlightReadResult* result = highlight(search, mode);
    std::vector<std::string> found;
    for (const ZumHighlightHit* hit = result->hits; hit != nullptr; hit = hit->next)
      found.emplace_back(hit->text != nullptr ? hit->text : "?");
    found.push_back(Marked(result, text));
    ZumHighlightReadFree(result);
    return found;
  };
  const std::string all = "[Tuna] eat [cod], and [cod] eat fish";
  EXPECT_THAT(words(ZUM_HIGHLIGHT_POSITIONS), ElementsAre("?", "?", "?", all));
  EXPECT_THAT(words(ZUM_HIGHLIGHT_WORDS), ElementsAre("Tuna", "cod", "cod", all));
  // Each word appears once, not in text order, and only its first occurrence is marked: the second
  // "cod" has no brackets.
  EXPECT_THAT(words(ZUM_HIGHLIGHT_DISTINCT_WORDS), ElementsAre("cod", "Tuna", "[Tuna] eat [cod], and cod eat fish"));

  const auto nothing = ZUM_RECORD_INIT(ZumHighlightReadArgs);
  ZumHighlightReadResult* result = nullptr;
  EXPECT_EQ(ZumHighlightRead(session, &nothing, &result), ZUM_ERROR_MISSING_ARGUMENT);
  EXPECT_EQ(ZumFiltersDirectory(session, nullptr, 0), ZUM_ERROR_BAD_ARGUMENT);
}

// The kind that a stream answers with.
std::int32_t KindRead(ZumSession session, const ZumDocStreamNewArgs& args) {
  // Reads a single piece, since the kind comes with each result. It is copied before the result is
  // freed, and -1 stands for no result.
  ZumDocStream stream = nullptr;
  EXPECT_EQ(ZumDocStreamNew(session, &stream, &args), ZUM_OK);
  auto read = ZUM_RECORD_INIT(ZumDocStreamReadArgs);
  ZumDocStreamReadResult* result = nullptr;
  EXPECT_EQ(ZumDocStreamRead(stream, &read, &result), ZUM_OK);
  const std::int32_t kind = result != nullptr ? result->kind : -1;
  ZumDocStreamReadFree(result);
  EXPECT_EQ(ZumDocStreamFree(stream), ZUM_OK);
  return kind;
}

TEST_P(Streams, HitsAreThoseOfWhatRanksTheSearch) {
  const TestCollection collection(session, dir);
  collection.add({"red fox and red hen"});
  // With document 0 the search chooses the document; searches without a list of results need it
  // named.
  const auto hits = [&](ZumSearch search, ZumDocId document = 0) {
    auto args = ZUM_RECORD_INIT(ZumHighlightReadArgs);
    args.search = search;
    args.document = document;
    ZumHighlightReadResult* result = nullptr;
    const ZumStatus status = ZumHighlightRead(session, &args, &result);
    if (status != ZUM_OK) return Failure(status);
    const std::string text = Marked(result, "red fox and red hen");
    ZumHighlightReadFree(result);
    return text;
  };
  const auto restricted = [](const char* restriction, bool callback) {
    // Copies its captures, because it is called after `restricted` has returned.
    return [=](ZumSearchNewArgs& args) {
      args.restriction_query = restriction;
      if (!callback) return;
      args.callback_mode = ZUM_YES;
      args.callback = [](void*, const ZumSearchStatusArgs*) -> std::int16_t { return 0; };
    };
  };

  // Only a restriction: its words are what the documents were found by.
  const TestSearch only(session, nullptr, restricted("hen", false));
  EXPECT_EQ(hits(only), "red fox and red [hen]");
  EXPECT_EQ(Streamed(session, StreamArgs(0, ZUM_STREAM_HITS, only)), "red fox and red [hen]\n");
  // Once there is a query, the restriction's words are no longer marked, so "hen" stays plain.
  const TestSearch both(session, "fox", restricted("hen", false));
  EXPECT_EQ(hits(both), "red [fox] and red hen");
  // Without a list of results, the document is named and the query is the retrieval's; with none there, no query.
  const TestSearch called(session, "fox", restricted(nullptr, true));
  EXPECT_EQ(hits(called, 1), "red [fox] and red hen");
  const TestSearch called_within(session, nullptr, restricted("hen", true));
  EXPECT_EQ(hits(called_within, 1), Failure(ZUM_ERROR_MISSING_ARGUMENT));
  // Naming the document does not help a stream of hits here, since this search has a restriction
  // but no query.
  auto stream = StreamArgs(1, ZUM_STREAM_HITS, called_within);
  ZumDocStream none = nullptr;
  EXPECT_EQ(ZumDocStreamNew(session, &none, &stream), ZUM_ERROR_MISSING_ARGUMENT);
  // A stream without hits needs no query.
  EXPECT_EQ(Streamed(session, StreamArgs(1, ZUM_STREAM_TEXT, called_within)), "red fox and red hen\n");

  // A stream of hits whose query has none in the document is one of text.
  const TestSearch elsewhere(session, "zebra");
  // The document has to be named, because "zebra" finds none to take it from.
  stream = StreamArgs(1, ZUM_STREAM_HITS, elsewhere);
  EXPECT_EQ(KindRead(session, stream), ZUM_STREAM_TEXT);
  stream.search = both;
  EXPECT_EQ(KindRead(session, stream), ZUM_STREAM_HITS);
  EXPECT_EQ(session.complaints(), "");
}

}  // namespace
}  // namespace zum::test
