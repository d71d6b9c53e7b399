/*
 * Checks that a qualifier, a test applied to single postings, filters alike on three paths through
 * an index: the merged postings, the score bits of the documents and the hits of one document.
 * Four postings are built in both index formats and run against a table of qualifiers; the
 * postings drained first tell which documents the other two paths must report. The lookup of a
 * position in a notes map is then checked alone.
 */
#include "engine/postings/qualifier.h"

#include "postings_fixture.h"

namespace zum::test {
namespace {

// NOLINTBEGIN(performance-no-int-to-ptr)

/// Field 1 from 2 and from 10, field 2 from 20. It claims far more entries than it has.
FwBytes NotesMap(std::uint8_t kind, std::uint8_t shift) {
  // The first two bytes claim 65535 entries, but three whole ones follow: from position 2, from 10
  // and from 20. The final 30 begins an entry that is cut off, so a reader has to go by the length
  // of the bytes.
  return {0xFF, 0xFF, kind, 0, shift, 0, 0, 0, 2, 0, 1, 0, 10, 0, 1, 0, 20, 0, 2, 0, 30};
}

std::int16_t InDocument101(void* calls, FwQualifyArgs* args) {
  ++*static_cast<int*>(calls);
  return args->size == sizeof(*args) && args->document == 101 && args->operand == 9 ? 1 : 0;
}

TEST_F(PostingsTest, ScoresMergesAndHitsAllHeedTheQualifier) {
  static constexpr DocumentReadServices kReader = {
      [](GlobalState*, void* kind, DocId document, const char* field, FwBytes* out) {
        EXPECT_STREQ(field, "_notes_fieldpara");
        // Document 101 gets no map, so its position 12 passes none of the notes field cases.
        if (document == 100) *out = NotesMap(*static_cast<std::uint8_t*>(kind), 0);
        return kOk;
      }};
  gsv->document_reader = &kReader;
  struct Case {
    ZumQualifyCallback qualifier;
    std::uint32_t operand;
    std::vector<std::uint32_t> passing;
  };
  // The operand of ZUM_QUALIFY_NOTES_FIELD is the field plus one: 1 passes position 1, which lies
  // before the first entry and so in field 0, and 2 passes 15 in field 1.
  const Case cases[] = {
      {ZUM_QUALIFY_EQUAL, 2, {15}},       {ZUM_QUALIFY_ANY_BIT, 2, {15, 20}}, {ZUM_QUALIFY_EQUAL, 0, {1, 15, 20, 12}},
      {nullptr, 2, {1, 15, 20, 12}},      {ZUM_QUALIFY_NOTES_FIELD, 1, {1}},  {ZUM_QUALIFY_NOTES_FIELD, 2, {15}},
      {ZUM_QUALIFY_NOTES_FIELD, 3, {20}}, {InDocument101, 9, {12}},
  };
  for (const FwFormat format : {FwFormat::kPositional, FwFormat::kWordCount}) {
    FwAccess index = new_index(format);
    const int shift = index.counts_words() ? 0 : 16;
    std::uint8_t kind = index.counts_words() ? 2 : 1;
    add(index, {{0, 1U << shift, 0, 1}, {0, 15U << shift, 0, 2}, {0, 20U << shift, 0, 3}, {1, 12U << shift, 0, 4}});
    int calls = 0;
    index.base = 100;
    index.session = &kind;
    index.qualifier_data = &calls;
    for (const Case& c : cases) {
      index.qualifier = c.qualifier;
      std::vector<std::uint32_t> passing;
      std::uint8_t documents = 0;
      for (const Posting& p : drain(index, merged(index, rows({0}), c.operand))) {
        passing.push_back(p.position >> shift);
        BitSet(&documents, p.document);
      }
      EXPECT_EQ(passing, c.passing);

      std::uint8_t bits = 0;
      std::uint32_t count = 0;
      EXPECT_EQ(FwGroupScore(gsv, index, {}, rows({0}), c.operand, &count, {&bits, 1}), kOk);
      EXPECT_EQ(bits, documents);
      FwHit* hits = nullptr;
      EXPECT_EQ(FwDocHits(gsv, &index, rows({0}), c.operand, 1, state.heap(), &hits), kOk);
      EXPECT_EQ(hits != nullptr, BitTest(&documents, 1));
      FwHitsFree(gsv, state.heap(), hits);
    }
    // Four postings in the merge, four in the scoring, and the single one of document 1 for its
    // hits.
    EXPECT_EQ(calls, 4 + 4 + 1);
  }
}

// NOLINTEND(performance-no-int-to-ptr)

TEST(NotesFieldLookup, StaysWithinTheMap) {
  const auto place = [](std::uint8_t shift, std::uint32_t position) {
    const NotesPlace found = NotesFieldLookup(NotesMap(2, shift), position);
    return std::vector<std::uint32_t>{found.field, found.offset, found.paragraph};
  };
  EXPECT_THAT(place(0, 1), ::testing::ElementsAre(0, 0, 0));
  EXPECT_THAT(place(0, 15), ::testing::ElementsAre(1, 5, 2));
  // With a shift of 2 the entry at 20 starts at 20 << 2 = 80, which leaves 1000 an offset of 920.
  EXPECT_THAT(place(2, 1000), ::testing::ElementsAre(2, 920, 1));
  EXPECT_THAT(place(200, 0xFFFFFFFF), ::testing::ElementsAre(0, 0, 0));
}

}  // namespace
}  // namespace zum::test
