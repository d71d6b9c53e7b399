/*
 * Compares two ways of joining posting lists: the general FwWordConcat, which serves as the
 * reference, and ListJoin, whose stored bytes must be the same. Random postings are stored as rows
 * of an index, each source gets an offset that shifts its documents, and both results go through
 * the same target row and are read back. A second test gives ListJoin inputs for which join() has
 * to answer kDeclined without reporting a message. Both tests run for the list kinds that
 * EveryListKind gives, each a format and a zone flag.
 */
#include "engine/word_merge/list_join.h"

#include <random>
#include <tuple>

#include "engine/postings/postings_fixture.h"
#include "support/list_formats.h"

namespace zum::test {
namespace {

using ::testing::IsEmpty;
using enum FwFormat;

class ListJoinTest : public PostingsTest, public ::testing::WithParamInterface<ListKind> {
 protected:
  static constexpr FwDocument kDocuments = 20000;

  /// `most` occurrences at most in a document that holds the word, which one in `one_in` does.
  Postings random_postings(std::uint32_t one_in, std::uint32_t most) {
    Postings postings;
    for (FwDocument document = 0; document < kDocuments; ++document) {
      if (below(one_in) != 0) continue;
      std::uint32_t position = 0;
      for (std::uint32_t n = 1 + below(most); n > 0; --n) {
        // The inner draw picks a power from 0 to 19, so a gap lies between 1 and 524288 and small
        // gaps stay frequent. It is at least 1, so the positions in a document rise strictly.
        position += 1 + below(1U << below(20));
        postings.push_back(zone ? Posting{document, position, position + below(999), below(3)}
                                : Posting{document, position, 0, below(256), below(1 << 24)});
      }
    }
    return postings;
  }
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(random() % bound); }

  struct Stored {
    FwBytes list, qualify, location;
    friend bool operator==(const Stored&, const Stored&) = default;
  };
  Stored stored(const FwAccess& access, RecNo row) {
    // The bytes are copied out of the cursor, so they outlast both the cursor and a later write to
    // the row.
    const FwCursor cursor = open(access, row, zone);
    return {{cursor.list.begin(), cursor.list.end()},
            {cursor.qualify_values.begin(), cursor.qualify_values.end()},
            {cursor.location_values.begin(), cursor.location_values.end()}};
  }

  /// Joins the sources' lists both ways into rows of `target`, and gives what each stored.
  std::pair<Stored, Stored> both_ways(const FwAccess& target, std::span<const FwAccess> sources) {
    std::vector<const FwAccess*> pointers;
    std::vector<ListJoin::Source> joined;
    for (const FwAccess& source : sources) {
      pointers.push_back(&source);
      joined.push_back({&source, kDocuments});
    }
    FwCursor cursor;
    cursor.zone = zone;
    EXPECT_EQ(FwWordConcat(gsv, target, &cursor, pointers, kLimit, "word"), kOk);
    const RecNo row = store(target, cursor);
    // Has to be read before join.write, which puts the other result into this same row.
    const Stored general = stored(target, row);
    EXPECT_EQ(join.join(gsv, target, zone, joined, kLimit), ListJoin::Outcome::kJoined);
    EXPECT_EQ(join.write(gsv, target, zone, row), kOk);
    return {general, stored(target, row)};
  }

  const FwFormat format = std::get<0>(GetParam());
  const bool zone = std::get<1>(GetParam());
  std::mt19937 random{3};
  ListJoin join;
};
INSTANTIATE_TEST_SUITE_P(, ListJoinTest, EveryListKind(), ListKindName);

// Lists of one document to lists that cross boundaries of 64 KB, where a positional list pads its documents.
TEST_P(ListJoinTest, GivesTheBytesOfAJoinDocumentByDocument) {
  const FwAccess first = new_index(format);
  const FwAccess target = new_index(format);
  for (const auto& [one_in, most] : {std::pair(2000U, 1U), std::pair(50U, 3U), std::pair(2U, 12U)}) {
    std::array<FwAccess, 3> sources = {first, first, first};
    for (std::size_t i = 0; i < sources.size(); ++i) {
      sources[i].row = add(first, random_postings(one_in, most), zone);
      // Offsets of 0, 20000 and 40000 place the sources' documents one after another without
      // overlap, as each source's own numbers stay below 20000.
      sources[i].document_offset = static_cast<FwDocument>(i * kDocuments);
    }
    const auto [general, joined] = both_ways(target, sources);
    EXPECT_EQ(joined, general) << one_in;
    // The last round holds about 10000 documents per source with 6.5 occurrences on average, so
    // its joined list has to exceed 131072 bytes, which is two boundaries of 64 KB.
    if (most == 12 && !zone) {
      EXPECT_GT(joined.list.size(), 0x20000U);
    }
    // The second source alone, which starts at a later document.
    const auto [alone, joined_alone] = both_ways(target, std::span(sources).subspan(1, 1));
    EXPECT_EQ(joined_alone, alone) << one_in;
  }
  EXPECT_THAT(state.codes(), IsEmpty());
}

// What the general join reports or cuts short, or where it finds a damaged list, is left to it.
TEST_P(ListJoinTest, DeclinesListsThatAskForMore) {
  const FwAccess index = new_index(format);
  FwAccess later = index;
  later.document_offset = kDocuments;
  const RecNo sound = add(index, random_postings(50, 3), zone);
  const RecNo empty = add(index, {}, zone);
  const FwBytes list = bytes(index, sound, zone);
  const auto outcome = [&](RecNo first, RecNo second, std::uint32_t documents, std::size_t limit) {
    // Both accesses name rows of one index. `later` keeps its offset of 20000, so its documents
    // follow those of `one`.
    FwAccess one = index;
    one.row = first;
    later.row = second;
    const ListJoin::Source sources[] = {{&one, documents}, {&later, kDocuments}};
    return join.join(gsv, index, zone, sources, limit);
  };
  using enum ListJoin::Outcome;
  EXPECT_EQ(outcome(sound, sound, kDocuments, kLimit), kJoined);
  EXPECT_EQ(outcome(sound, empty, kDocuments, kLimit), kDeclined);
  EXPECT_EQ(outcome(empty, sound, kDocuments, kLimit), kDeclined);
  // Its documents run past those of its source.
  EXPECT_EQ(outcome(sound, sound, kDocuments / 2, kLimit), kDeclined);
  // Room for one list is too little for two, while twice the size and 8 bytes more must be enough.
  EXPECT_EQ(outcome(sound, sound, kDocuments, list.size()), kDeclined);
  EXPECT_EQ(outcome(sound, sound, kDocuments, 2 * list.size() + 8), kJoined);

  FwBytes damaged = list;
  damaged.resize(damaged.size() / 2);
  FwCursor cursor;
  cursor.zone = zone;
  ASSERT_EQ(FwBufferFill(gsv, &cursor.list, damaged), kOk);
  const RecNo cut = store(index, cursor);
  if (format == kPositional && !zone) {
    EXPECT_EQ(outcome(sound, cut, kDocuments, kLimit), kDeclined);
  }

  if (!zone) {
    // Aux values that the list lacks.
    ASSERT_EQ(FwBufferFill(gsv, &cursor.list, list), kOk);
    const RecNo bare = store(index, cursor);
    EXPECT_EQ(outcome(bare, sound, kDocuments, kLimit), kDeclined);
  }
  EXPECT_THAT(state.codes(), IsEmpty());
}

}  // namespace
}  // namespace zum::test
