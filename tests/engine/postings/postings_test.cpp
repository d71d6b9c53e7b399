#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <tuple>

#include "core/base/scope_guard.h"
#include "core/ranges/bit_vector.h"
#include "engine/partition/partition.h"
#include "engine/postings/dump.h"
#include "engine/postings/framing.h"
#include "engine/postings/kept_room.h"
#include "messages/word_index.h"
#include "postings_fixture.h"
#include "support/captured_output.h"
#include "support/faults.h"
#include "support/list_formats.h"

namespace zum::test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using enum FwFormat;

TEST_F(PostingsTest, ListsHaveTheirExactBytes) {
  struct Case {
    FwFormat format;
    bool zone;
    Postings postings;
    FwBytes bytes;
  };
  const Case cases[] = {
      {kPositional,
       false,
       {{3, 0x0102}, {3, 300 << 16}, {7, 0}},
       {3, 0, 0, 1, 2, 0xFE, 0x2E, 0, 0, 0xFF, 7, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}},
      {kPositional, false, {{0, 508 << 16 | 0xFFFE}}, {0, 0, 0xFE, 0xFE, 0, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}},
      {kPositional, false, {}, {0xFF, 0xFF}},
      {kWordCount, false, {{2, 1}, {2, 5}, {9, 130}}, {2, 1, 4, 0, 7, 0x82, 1, 0}},
      {kWordCount,
       false,
       {{0, 127}, {1, 16383}, {2, 16384}, {3, 0x200000}, {4, 0x1FFFFFFF}},
       {0, 0x7F, 0, 1, 0xFF, 0x7F, 0, 1, 0x80, 0x80, 1, 0, 1, 0x80, 0x80, 0x80, 1, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0}},
      {kWordCount, false, {}, {}},
      {kPositional, true, {{1, 5, 8}, {1, 5, 5}}, {1, 9, 4, 4, 1, 0}},
  };
  for (const Case& c : cases) {
    const FwAccess index = new_index(c.format);
    const RecNo row = add(index, c.postings, c.zone);
    EXPECT_EQ(bytes(index, row, c.zone), c.bytes);
    EXPECT_EQ(drain(index, open(index, row, c.zone)), c.postings);
  }
}

// The mark of a list cut short is one that no sound list ends with, in either format's every end: a list of word counts
// may end with the number 0xFFFF, or with a document whose last word lies 0xFFFF positions on. A marked list reads the
// documents that it would without the mark.
/// A list in a codec's format, and whether it has what a test asks of it.
struct ListCase {
  const FwCodec* codec;
  FwBytes list;
  bool holds;
};

TEST(CutMarkTest, MarksOnlyAListThatWasCut) {
  const ListCase cases[] = {
      {&FwWct, {2, 1, 4, 0, 7, 0x82, 1, 0}, false},
      {&FwWct, {2, 1, 4, 0, 7, 0x82, 1, 0, 0xFF, 0xFF, 3}, false},
      {&FwWct, {2, 0xFF, 0xFF, 3, 0}, false},
      {&FwWct, {0xFF, 0xFF, 3}, false},
      {&FwWct, {}, false},
      {&FwWct, {2, 1, 4, 0, 0xFF, 0xFF, 3, 1}, true},
      {&FwPsw, {3, 0, 0, 1, 2, 0xFF, 0xFF, 0xFF}, false},
      {&FwPsw, {0xFF, 0xFF}, false},
      {&FwPsw, {0xFF, 0xFF, 0xFF, 0xFF}, false},
      {&FwPsw, {3, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF}, false},
      {&FwPsw, {3, 0, 0, 1, 2, 0xFF, 0xFF, 0xFF, 0}, true},
  };
  for (const ListCase& c : cases) {
    EXPECT_EQ(FwIsCut(*c.codec, c.list), c.holds) << testing::PrintToString(c.list);
  }
  // As a build or a merge finishes a list, with a document at least.
  for (const auto& [codec, list] : {std::pair{&FwWct, FwBytes{2, 1, 4, 0, 7, 0x82, 1, 0}},
                                    std::pair{&FwPsw, FwBytes{3, 0, 0, 1, 2, 0xFF, 7, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF}}}) {
    FwBytes marked = list;
    FwMarkCut(*codec, &marked);
    EXPECT_TRUE(FwIsCut(*codec, marked));
    std::vector<FwListEntry> plain;
    std::vector<FwListEntry> read;
    ASSERT_TRUE(codec->scan(list, &plain));
    ASSERT_TRUE(codec->scan(marked, &read));
    ASSERT_EQ(read.size(), 2U);
    ASSERT_EQ(plain.size(), 2U);
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].document, plain[i].document);
      EXPECT_EQ(read[i].occurrences, plain[i].occurrences);
    }
  }
}

// A search trusts the order of a document's positions only where decoding has found it.
TEST_F(PostingsTest, DecodingTellsWhetherPositionsAscend) {
  const ListCase cases[] = {
      {&FwPsw, {3, 0, 0, 1, 2, 0xFE, 0x2E, 0, 0, 0x2F, 9, 9, 0xFF, 0xFF, 0xFF}, true},
      {&FwPsw, {3, 0, 5, 0, 0, 4, 9, 9, 0xFF, 0xFF, 0xFF}, false},
      {&FwPsw, {3, 0, 1, 2, 3, 1, 2, 3, 0xFF, 0xFF, 0xFF}, true},
      {&FwWct, {2, 1, 4, 0}, true},
      {&FwWctZones, {1, 9, 4, 4, 1, 0}, true},
  };
  for (const ListCase& c : cases) {
    std::vector<FwListEntry> entries;
    ASSERT_TRUE(c.codec->scan(c.list, &entries));
    ASSERT_EQ(entries.size(), 1U);
    std::vector<FwOccurrence> occurrences(entries[0].occurrences);
    EXPECT_EQ(c.codec->decode(std::span(c.list).subspan(entries[0].offset, entries[0].size), occurrences), c.holds);
  }
}

// Most documents have no paragraph steps, and their positions are read several at a time: every count of entries, with
// a descent anywhere or none, and bytes of FE and FF beyond the first of an entry, must come out as read one by one.
TEST(PositionalDecodeTest, ReadsBodiesWithoutStepsAsOneByOne) {
  std::mt19937 random(5);
  for (std::size_t count = 0; count <= 9; ++count) {
    for (std::size_t descent = 0; descent < std::max<std::size_t>(count, 1); ++descent) {
      std::vector<std::uint32_t> positions;
      for (std::size_t i = 0; i < count; ++i) {
        const auto byte = [&] { return static_cast<std::uint8_t>(random() % 2 == 0 ? 0xFE + random() % 2 : random()); };
        positions.push_back(FwPackPosition(random() % 253, byte(), byte()));
      }
      std::sort(positions.begin(), positions.end());
      // A descent at 0 is none; elsewhere the entry before it is made the greater.
      if (descent > 0 && descent < count) positions[descent - 1] = positions[descent] + 1;
      bool ascending = true;
      FwBytes body;
      for (std::size_t i = 0; i < count; ++i) {
        ascending = ascending && (i == 0 || positions[i] >= positions[i - 1]);
        body.push_back(static_cast<std::uint8_t>(positions[i] >> 16));
        body.push_back(FwSentenceOf(positions[i]));
        body.push_back(FwWordOf(positions[i]));
      }
      std::vector<FwOccurrence> out(count, {.position = 1, .end = 7, .marker = 9});
      EXPECT_EQ(FwPsw.decode(body, out), ascending) << count << " " << descent;
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(out[i].position, positions[i]) << count << " " << i;
        EXPECT_EQ(out[i].end, 0U);
        EXPECT_EQ(out[i].marker, 0);
      }
    }
  }
}

// A body with paragraph steps is read two entries at a time too, wherever neither begins with a step: steps before any
// entry, several in a row, and sentence and word bytes of FE, must come out as read one by one, order and all.
TEST(PositionalDecodeTest, ReadsBodiesWithStepsAsOneByOne) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t count = 1 + random() % 12;
    FwBytes body;
    std::vector<std::uint32_t> positions;
    std::uint32_t paragraphs = 0;
    for (std::size_t i = 0; i < count; ++i) {
      for (; random() % 3 == 0; paragraphs += kFwParagraphStep) {
        body.push_back(kFwParagraphStep);
      }
      const auto byte = [&] { return static_cast<std::uint8_t>(random() % 2 == 0 ? 0xFE + random() % 2 : random()); };
      const auto paragraph = static_cast<std::uint8_t>(random() % kFwParagraphStep);
      const std::uint8_t sentence = byte();
      const std::uint8_t word = byte();
      body.insert(body.end(), {std::uint8_t{paragraph}, sentence, word});
      positions.push_back(FwPackPosition(paragraphs + paragraph, sentence, word));
    }
    if (paragraphs == 0) {  // At least one step, before the first entry.
      body.insert(body.begin(), kFwParagraphStep);
      for (std::uint32_t& position : positions) {
        position += std::uint32_t{kFwParagraphStep} << 16;
      }
    }
    const bool ascending = std::is_sorted(positions.begin(), positions.end());
    std::vector<FwOccurrence> out(count, {.position = 1, .end = 7, .marker = 9});
    EXPECT_EQ(FwPsw.decode(body, out), ascending) << round;
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(out[i].position, positions[i]) << round << " " << i;
      EXPECT_EQ(out[i].end, 0U);
      EXPECT_EQ(out[i].marker, 0);
    }
  }
}

/// A positional list's documents, read a byte at a time.
bool PlainPositionalScan(std::span<const std::uint8_t> list, std::vector<FwListEntry>* entries) {
  std::uint32_t total = 0;
  for (std::size_t at = 0; at + 2 <= list.size(); ++at) {
    const FwDocument document = LoadU16(&list[at]);
    if (document == kFwNoDocument) return true;
    if (!entries->empty() && document <= entries->back().document) return false;
    at += 2;
    const std::size_t body = at;
    std::uint32_t count = 0;
    while (at < list.size() && list[at] != 0xFF) {
      if (list[at] == 0xFE) {
        ++at;
      } else {
        at += 3;
        ++count;
      }
    }
    entries->push_back(
        {document, static_cast<std::uint32_t>(body), static_cast<std::uint32_t>(at - body), total, count});
    total += count;
  }
  return list.empty();
}

/// A word-count list's documents, read a number at a time.
bool PlainWordCountScan(std::span<const std::uint8_t> list, std::vector<FwListEntry>* entries) {
  std::size_t at = 0;
  bool ok = true;
  const auto next = [&] {
    std::uint32_t value = 0;
    for (int shift = 0; at < list.size(); shift += 7) {
      const std::uint32_t byte = list[at++];
      if (byte < 0x80 || shift == 21) return value | byte << shift;
      value |= (byte - 0x80) << shift;
    }
    ok = false;
    return 0U;
  };
  std::uint32_t document = 0;
  std::uint32_t total = 0;
  while (at < list.size()) {
    const std::uint32_t delta = next();
    if (delta == kFwNoDocument) break;
    document += delta;
    if (document >= kFwNoDocument || (delta == 0 && !entries->empty())) return false;
    FwListEntry entry = {static_cast<FwDocument>(document), static_cast<std::uint32_t>(at), 0, total, 0};
    std::size_t end = at;
    while (next() != 0) {
      ++entry.occurrences;
      end = at;
    }
    if (!ok) return false;
    entry.size = static_cast<std::uint32_t>(end - entry.offset);
    total += entry.occurrences;
    entries->push_back(entry);
  }
  return true;
}

/// Compares a codec's scan of `list` with a plain reading's.
void ExpectScannedAsPlainly(const FwCodec& codec, std::span<const std::uint8_t> list, const std::string& what) {
  const auto plain_scan = codec.format == FwFormat::kPositional ? PlainPositionalScan : PlainWordCountScan;
  std::vector<FwListEntry> fast;
  std::vector<FwListEntry> plain;
  std::vector<FwDocCount> counts;
  const bool fast_sound = codec.scan(list, &fast);
  ASSERT_EQ(fast_sound, plain_scan(list, &plain)) << what;
  FwDocument final = 0;
  ASSERT_EQ(codec.scan_counts(list, kFwNoDocument, &counts, &final), fast_sound) << what;
  // Up to a last document the scan keeps fewer, but checks the rest as well.
  const FwDocument middle = plain.empty() ? 0 : plain[plain.size() / 2].document;
  std::vector<FwDocCount> first_counts;
  FwDocument first_final = 0;
  ASSERT_EQ(codec.scan_counts(list, middle, &first_counts, &first_final), fast_sound) << what;
  if (!fast_sound) return;
  ASSERT_EQ(fast.size(), plain.size()) << what;
  ASSERT_EQ(counts.size(), plain.size()) << what;
  ASSERT_EQ(final, plain.empty() ? kFwNoDocument : plain.back().document) << what;
  ASSERT_EQ(first_final, final) << what;
  ASSERT_EQ(first_counts.size(), plain.empty() ? 0 : plain.size() / 2 + 1) << what;
  for (std::size_t i = 0; i < first_counts.size(); ++i) {
    ASSERT_EQ(std::pair(first_counts[i].document, first_counts[i].occurrences),
              std::pair(counts[i].document, counts[i].occurrences))
        << what << " document " << i;
  }
  const auto fields = [](const FwListEntry& e) {
    return std::tuple(e.document, e.offset, e.size, e.first_occurrence, e.occurrences);
  };
  for (std::size_t i = 0; i < fast.size(); ++i) {
    ASSERT_EQ(fields(fast[i]), fields(plain[i])) << what << " document " << i;
    ASSERT_EQ(std::pair(counts[i].document, counts[i].occurrences), std::pair(plain[i].document, plain[i].occurrences))
        << what << " document " << i;
  }
}

/// Cuts short and damages `list` in many ways, expecting each to be scanned as a plain reading does.
void ExpectVariantsScannedAsPlainly(const FwCodec& codec, const FwBytes& list, std::span<const std::uint8_t> damage,
                                    std::mt19937* random) {
  ExpectScannedAsPlainly(codec, list, "sound");
  for (std::size_t cut = 0; cut < std::min<std::size_t>(list.size(), 400); ++cut) {
    ExpectScannedAsPlainly(codec, std::span(list).first(cut), "cut at " + std::to_string(cut));
    ExpectScannedAsPlainly(codec, std::span(list).first(list.size() - cut), "cut by " + std::to_string(cut));
  }
  for (int round = 0; round < 300 && !list.empty(); ++round) {
    FwBytes damaged = list;
    for (int times = 1 + (*random)() % 4; times > 0; --times) {
      damaged[(*random)() % damaged.size()] = damage[(*random)() % damage.size()];
    }
    ExpectScannedAsPlainly(codec, damaged, "damaged in round " + std::to_string(round));
  }
}

TEST(WordCountScanTest, FindsWhatAPlainReadingFinds) {
  std::mt19937 random(5);
  const auto list_of = [&](int documents, int most, std::uint32_t widest_step) {
    FwBytes list;
    FwDocument document = 0;
    for (int d = 0; d < documents; ++d) {
      const FwDocument previous = document;
      document = static_cast<FwDocument>(document + 1 + random() % (d % 50 == 0 ? 300 : 3));
      FwWct.begin_document(&list, document, previous);
      std::vector<FwOccurrence> words;
      std::uint32_t position = 0;
      for (std::uint32_t i = 1 + random() % most; i > 0; --i) {
        // Mostly steps of one byte, now and then of two, three and four.
        const std::uint32_t widths[] = {0x7F, 0x7F, 0x7F, 0x3FFF, 0x1FFFFF, widest_step};
        position += 1 + random() % widths[random() % std::size(widths)];
        words.push_back({.position = position});
      }
      FwWct.encode(&list, words);
      FwWct.end_document(&list, false);
    }
    FwWct.end_list(&list);
    return list;
  };
  const std::uint8_t damage[] = {0, 0x7F, 0x80, 0x81, 0xFF};
  for (const FwBytes& list : {list_of(0, 1, 1), list_of(1, 1, 1), list_of(60, 2, 0x7F), list_of(60, 40, 0x3FFF),
                              list_of(100, 8, 0x1FFFFFF), list_of(300, 3, 0x1FFFFFF)}) {
    ExpectVariantsScannedAsPlainly(FwWct, list, damage, &random);
  }
  // Numbers that are longer than they need be, ends of documents among them.
  ExpectScannedAsPlainly(FwWct, FwBytes{1, 0x81, 0, 2, 0x80, 0, 1, 0x80, 0x80, 0x80, 0, 3, 5, 0}, "stretched");
}

// The scan looks at many bytes at once; it must find the documents that a reading byte by byte finds, wherever the
// marks fall, in sound lists and in lists cut short or damaged.
TEST(PositionalScanTest, FindsWhatAPlainReadingFinds) {
  std::mt19937 random(11);
  // Of `documents`, the first has 2 entries when `most` is 0 and the others 1, which puts an end mark at 64 KB - 2.
  const auto list_of = [&](int documents, int most, bool far_paragraphs, bool aligned) {
    FwBytes list;
    FwDocument document = 0;
    for (int d = 0; d < documents; ++d) {
      const FwDocument previous = document;
      document = static_cast<FwDocument>(document + 1 + random() % 3);
      FwPsw.begin_document(&list, document, previous);
      std::vector<FwOccurrence> occurrences;
      std::uint32_t paragraph = 0;
      for (std::uint32_t i = most == 0 ? (d == 0 ? 2 : 1) : 1 + random() % most; i > 0; --i) {
        paragraph += far_paragraphs && random() % 8 == 0 ? 250 + random() % 600 : random() % 2;
        // Sentence and word bytes of FE and FF, which a mark must not be taken for.
        const auto byte = [&] { return static_cast<std::uint8_t>(random() % 2 == 0 ? 0xFE + random() % 2 : random()); };
        occurrences.push_back({.position = FwPackPosition(paragraph, byte(), byte())});
      }
      std::sort(occurrences.begin(), occurrences.end(),
                [](const FwOccurrence& a, const FwOccurrence& b) { return a.position < b.position; });
      FwPsw.encode(&list, occurrences);
      FwPsw.end_document(&list, aligned);
    }
    FwPsw.end_list(&list);
    return list;
  };
  const std::vector<FwBytes> lists = {
      list_of(0, 1, false, false),    list_of(1, 1, false, false),  list_of(40, 1, false, false),
      list_of(40, 3, false, false),   list_of(30, 40, true, false), list_of(200, 6, true, false),
      list_of(11000, 0, false, true),
  };
  const std::uint8_t damage[] = {0xFC, 0xFD, 0xFE, 0xFF};
  bool stepped_at_boundary = false;
  for (const FwBytes& list : lists) {
    ExpectVariantsScannedAsPlainly(FwPsw, list, damage, &random);
    stepped_at_boundary = stepped_at_boundary || (list.size() > 0x10000 && list[0xFFFE] == 0xFE);
  }
  EXPECT_TRUE(stepped_at_boundary);
}

TEST_F(PostingsTest, DocumentNumberNeverStraddles64KB) {
  const FwAccess index = new_index(kPositional);
  Postings postings;
  for (std::uint32_t i = 0; i < (0xFFFE - 2) / 3; ++i) {
    postings.push_back({0, i});
  }
  postings.push_back({5, 1});
  const FwBytes list = bytes(index, add(index, postings));
  EXPECT_THAT(FwBytes(&list[0xFFFE], &list[0x10002]), ElementsAre(0xFE, 0xFF, 5, 0));
  EXPECT_EQ(drain(index, open(index, 0)), postings);
}

TEST_F(PostingsTest, ParagraphJumpsOfAnyLengthFit) {
  const FwAccess index = new_index(kPositional);
  const Postings postings = {{0, 0xFFFF0000}, {1, 0xFFFFFFFF}, {2, 0xFFFE0001}};
  EXPECT_EQ(drain(index, open(index, add(index, postings))), postings);
}

TEST_F(PostingsTest, WordTwiceAtOnePositionIsStoredOnce) {
  const FwAccess index = new_index(kWordCount);
  add(index, {{0, 4, 0, 1, 10}, {0, 4, 0, 2, 20}, {0, 6, 0, 3, 30}, {1, 6, 0, 4, 40}});
  EXPECT_EQ(drain(index, open(index, 0)), (Postings{{0, 4, 0, 1, 10}, {0, 6, 0, 3, 30}, {1, 6, 0, 4, 40}}));
}

// Words whose chains interleave, skip links that no chain reaches any more, and hold positions out of order are written
// the same by the encoder of a pass, from a layout of all the chains, as by following each chain.
TEST_F(PostingsTest, LaidOutChainsWriteTheListsThatTheirChainsDo) {
  std::mt19937 random(3);
  constexpr std::uint32_t kWords = 40;  // And one more, which has no occurrence.
  std::vector<FwStoreEntry> entries(1);
  FwBytes qualify(1);
  FwBytes location(3);
  std::vector<std::uint32_t> heads(kWords + 1, 0);
  for (FwDocument document = 0; document < 300; ++document) {
    for (std::uint32_t position = 1; position < random() % 60; ++position) {
      // Most occurrences are of three words; the others are rare.
      const std::uint32_t word = static_cast<std::uint32_t>(random() % (random() % 2 == 0 ? 3 : kWords));
      const auto index = static_cast<std::uint32_t>(entries.size());
      // Now and then a link that no chain holds, as a dropped document leaves it.
      const bool linked = random() % 50 != 0;
      const std::uint32_t at = random() % 40 == 0 ? position / 2 : position;
      entries.push_back({linked ? heads[word] : 0, at, document, 0});
      if (linked) heads[word] = index;
      qualify.push_back(static_cast<std::uint8_t>(random()));
      location.resize(location.size() + 3, static_cast<std::uint8_t>(random()));
    }
  }
  // The small limit leaves the frequent words only their first few documents.
  // A store without aux values lays out no links for the encoder, and an index without them has its lists written
  // whole by the codec where they ascend and fit.
  struct Case {
    FwFormat format;
    std::size_t limit;
    bool aux;
  };
  // The cases lay out their chains in one room, as the passes of a build do, each over what the one before left.
  FwChainLayout::Room room;
  for (const Case& with :
       {Case{kPositional, kLimit, true}, Case{kWordCount, kLimit, true}, Case{kPositional, 60, true},
        Case{kWordCount, 60, true}, Case{kPositional, kLimit, false}, Case{kWordCount, 60, false},
        Case{kWordCount, kLimit, false}, Case{kPositional, 60, false}, Case{kPositional, kLimit, true}}) {
    FwAccess index = new_index(with.format);
    if (!with.aux) index.qualify.width = index.location.width = 0;
    const auto aux = [&](const FwBytes& values) {
      return with.aux ? std::span(values) : std::span<const std::uint8_t>();
    };
    const FwOccurrenceStore store = {entries, aux(location), aux(qualify), with.limit, false};
    FwChainLayout layout(store, heads, &room);
    FwWordEncoder encoder(index, store);
    for (std::size_t word = 0; word < heads.size(); ++word) {
      FwCursor followed;
      const StatusCode status = FwWordWrite(gsv, index, &followed, store, "word", heads[word]);
      ASSERT_EQ(encoder.encode(gsv, "word", layout.chain(word)), status);
      if (heads[word] != 0) {
        EXPECT_EQ(layout.chain(word).links.empty(), !with.aux);
      }
      EXPECT_EQ(status, heads[word] == 0 ? kFwNoOccurrences : kOk);
      const auto same = [](std::span<const std::uint8_t> a, const HeapVector<std::uint8_t>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
      };
      EXPECT_TRUE(same(encoder.list(), followed.list)) << word;
      EXPECT_TRUE(same(encoder.qualify_values(), followed.qualify_values)) << word;
      EXPECT_TRUE(same(encoder.location_values(), followed.location_values)) << word;
    }
  }
}

// A store of more links than a stretch takes is laid out a stretch at a time: each chain, wherever its stretch begins,
// holds its own links oldest first, also where a pass has gathered more occurrences before and after it, and where the
// layout is asked for a chain out of turn.
TEST_F(PostingsTest, ChainsOfAStoreOfSeveralStretchesHoldTheirOwnLinks) {
  std::mt19937 random(5);
  constexpr std::uint32_t kWords = 3000;
  constexpr std::uint32_t kLinks = 1500000;
  std::vector<FwStoreEntry> entries(1);
  entries.reserve(kLinks + 1);
  std::vector<std::uint32_t> heads(kWords, 0);
  for (std::uint32_t i = 0; i < kLinks; ++i) {
    // The words differ widely in how often they occur, as words do.
    const std::uint32_t word = static_cast<std::uint32_t>(random() % (1 + random() % kWords));
    const bool linked = random() % 50 != 0;
    entries.push_back({linked ? heads[word] : 0, i % 500 + 1, static_cast<FwDocument>(i / 500), 0});
    if (linked) heads[word] = i + 1;
  }
  const FwBytes qualify(entries.size());
  for (const bool aux : {false, true}) {
    const FwOccurrenceStore store = {
        entries, {}, aux ? std::span(qualify) : std::span<const std::uint8_t>(), kLimit, false};
    FwChainLayout layout(store, heads);
    for (std::uint32_t word = 0; word < kWords + 10; ++word) {
      // The first chains again at the end, after the layout has moved beyond them.
      const std::uint32_t chain = word < kWords ? word : word - kWords;
      std::vector<std::uint32_t> expected;
      for (std::uint32_t index = heads[chain]; index != 0; index = entries[index].next) {
        expected.push_back(index);
      }
      std::reverse(expected.begin(), expected.end());
      const FwChainLayout::Chain laid_out = layout.chain(chain);
      ASSERT_EQ(laid_out.occurrences.size(), expected.size()) << chain;
      for (std::size_t at = 0; at < expected.size(); ++at) {
        const FwStoreEntry& entry = entries[expected[at]];
        ASSERT_EQ(laid_out.occurrences[at].position, entry.position) << chain;
        ASSERT_EQ(laid_out.occurrences[at].document, entry.document) << chain;
      }
      if (aux) {
        EXPECT_TRUE(std::equal(laid_out.links.begin(), laid_out.links.end(), expected.begin(), expected.end()));
      } else {
        EXPECT_TRUE(laid_out.links.empty());
      }
    }
  }
}

// A list written whole by the codec is the one written a document at a time, also where paragraphs take steps, where a
// document's number would straddle 64 KB, and where the list ends just below its limit, at it or just above it.
TEST_F(PostingsTest, ListsWrittenWholeAreThoseWrittenDocumentByDocument) {
  std::vector<FwStoreEntry> entries(1);
  std::uint32_t head = 0;
  const auto add = [&](FwDocument document, std::uint32_t position) {
    entries.push_back({head, position, document, 0});
    head = static_cast<std::uint32_t>(entries.size() - 1);
  };
  for (FwDocument document = 0; document < 2000; ++document) {
    for (std::uint32_t paragraph = document % 7; paragraph < 900; paragraph += 37 + document % 300) {
      add(document, FwPackPosition(paragraph, static_cast<std::uint8_t>(document), 3));
      add(document, FwPackPosition(paragraph, static_cast<std::uint8_t>(document), 3));
    }
  }
  const std::vector<std::uint32_t> heads = {head};
  for (const FwFormat format : {kPositional, kWordCount}) {
    FwAccess index = new_index(format);
    index.qualify.width = index.location.width = 0;
    const FwOccurrenceStore unlimited = {entries, {}, {}, kLimit, false};
    FwChainLayout whole_layout(unlimited, heads);
    FwWordEncoder whole_encoder(index, unlimited);
    ASSERT_EQ(whole_encoder.encode(gsv, "word", whole_layout.chain(0)), kOk);
    const std::size_t size = whole_encoder.list().size();
    if (format == kPositional) {
      ASSERT_GT(size, 0x10000U);
    }
    for (const std::size_t limit : {kLimit, size + kFwCutMarkBytes + 1, size + kFwCutMarkBytes, size, size / 3}) {
      const FwOccurrenceStore store = {entries, {}, {}, limit, false};
      FwChainLayout layout(store, heads);
      FwWordEncoder encoder(index, store);
      FwCursor followed;
      ASSERT_EQ(FwWordWrite(gsv, index, &followed, store, "word", head), kOk);
      ASSERT_EQ(encoder.encode(gsv, "word", layout.chain(0)), kOk);
      EXPECT_TRUE(std::equal(encoder.list().begin(), encoder.list().end(), followed.list.begin(), followed.list.end()))
          << limit;
    }
  }
}

std::uint32_t AnyOf(std::mt19937& random, std::initializer_list<std::uint32_t> values) {
  return values.begin()[random() % values.size()];
}

/// A word's chain as a pass gathers it, newest first: a few documents of any numbers and positions, or many short
/// documents, whose ends fall on every offset of a list.
std::vector<FwStoreEntry> RandomChain(std::mt19937& random, bool long_list) {
  std::vector<FwStoreEntry> entries(1);
  std::uint32_t document = random() % 2 == 0 || long_list ? 0 : AnyOf(random, {1, 127, 128, 16384, 0xFFFE});
  const std::uint32_t documents = long_list ? 9000 + random() % 3000 : 1 + random() % 20;
  // Now and then a chain with positions before the last, which the codec cannot take in one go.
  const bool disordered = !long_list && random() % 8 == 0;
  for (std::uint32_t d = 0; d < documents && document < kFwNoDocument; ++d) {
    std::uint32_t position = long_list
                                 ? AnyOf(random, {0, 1, 2})
                                 : AnyOf(random, {0, 1, FwPackPosition(253, 0, 0), 0x1FFFFFFF, 0xFFFE0000, 0xFFFFFFFF});
    for (std::uint32_t n = long_list ? 1 + random() % 2 : 1 + random() % 30; n > 0; --n) {
      entries.push_back(
          {static_cast<std::uint32_t>(entries.size() - 1), position, static_cast<FwDocument>(document), 0});
      const std::uint32_t step = long_list ? AnyOf(random, {0, 1, 0x100, 0x10000})
                                           : AnyOf(random, {0, 1, 127, 128, 0x3FFF, 0x4000, 0x200000, 0x20000000,
                                                            FwPackPosition(254, 0, 0), FwPackPosition(300, 0, 0), 0x100,
                                                            0x10000, static_cast<std::uint32_t>(random() % 0x10000)});
      position = disordered && random() % 10 == 0
                     ? position / 2
                     : static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t{position} + step, 0xFFFFFFFF));
    }
    document += long_list ? 1 : AnyOf(random, {1, 2, 127, 128, 16383, 16384, 0xFFFE - document});
  }
  return entries;
}

// Lists of every shape that a pass gathers are written whole as a document at a time: documents numbered from 0 up to
// the highest, document gaps and positions at each width of a number, the largest positions, a position given twice,
// paragraphs that take many steps, document ends that fall on a 64 KB boundary, positions out of order, and limits of
// the pass or of a narrow size field around the list's size.
TEST_F(PostingsTest, ListsOfEveryShapeAreWrittenWholeAsDocumentByDocument) {
  std::mt19937 random(11);
  // Each format with a size field that bounds nothing, and with one of two bytes.
  std::array<std::array<FwAccess, 2>, 2> indexes;
  for (const FwFormat format : {kPositional, kWordCount}) {
    for (const int size_bytes : {4, 2}) {
      FwAccess& index = indexes[format == kPositional ? 0 : 1][size_bytes == 4 ? 0 : 1];
      index = new_index(format, size_bytes);
      index.qualify.width = index.location.width = 0;
    }
  }
  std::size_t padded = 0;
  for (int round = 0; round < 300; ++round) {
    const FwFormat format = round % 2 == 0 ? kPositional : kWordCount;
    const std::vector<FwStoreEntry> entries = RandomChain(random, round % 10 < 2);
    const std::vector<std::uint32_t> heads = {static_cast<std::uint32_t>(entries.size() - 1)};
    for (const FwAccess& index : indexes[round % 2]) {
      FwCursor whole;
      ASSERT_EQ(FwWordWrite(gsv, index, &whole, {entries, {}, {}, kLimit, false}, "word", heads[0]), kOk);
      const std::size_t size = whole.list.size();
      if (format == kPositional && size > 0xFFFF && whole.list[0xFFFE] == 0xFE && whole.list[0xFFFF] == 0xFF) ++padded;
      for (const std::size_t limit : {kLimit, size + kFwCutMarkBytes + 1, size + kFwCutMarkBytes, size - 1, size / 2}) {
        const FwOccurrenceStore store = {entries, {}, {}, limit, false};
        FwCursor followed;
        const StatusCode status = FwWordWrite(gsv, index, &followed, store, "word", heads[0]);
        FwChainLayout layout(store, heads);
        FwWordEncoder encoder(index, store);
        ASSERT_EQ(encoder.encode(gsv, "word", layout.chain(0)), status);
        ASSERT_TRUE(
            std::equal(encoder.list().begin(), encoder.list().end(), followed.list.begin(), followed.list.end()))
            << "round " << round << ", limit " << limit << ", room " << index.word_list_room;
      }
    }
  }
  // The rounds have met the boundary.
  EXPECT_GT(padded, 0U);
}

TEST_F(PostingsTest, ZonesStayExactBeyondParagraph8191) {
  const FwAccess index = new_index(kPositional);
  const auto at = [](std::uint32_t paragraph) { return FwPackPosition(paragraph, 0, 0); };
  const Postings zones = {
      {0, at(1), at(9000)}, {0, at(20), at(21)}, {0, at(30000), at(30002)}, {1, at(65000), at(65001)}};
  add(index, zones, true);
  FwCursor cursor = open(index, 0, true);
  for (FwDocument document = 0; document < 2; ++document) {
    for (std::uint32_t paragraph = 0; paragraph <= 0xFFFF; ++paragraph) {
      const bool inside = std::any_of(zones.begin(), zones.end(), [&](const Posting& zone) {
        return zone.document == document && zone.position <= at(paragraph) && at(paragraph) <= zone.end;
      });
      FwSpan found;
      ASSERT_EQ(FwRange(&cursor, {at(paragraph), at(paragraph), document}, FwMatches::kAll, &found), inside)
          << paragraph;
    }
  }
}

// A search's cursors take the room that closed ones leave: each must still read its own list alone, whether the room
// it takes held a longer list or a shorter one, and while another cursor is open. What is kept goes with the store,
// and a cursor that closes after that frees its own room.
TEST_F(PostingsTest, CursorsReadTheirOwnListInRoomThatOthersLeft) {
  ASSERT_EQ(FwKeptRoomsStart(gsv), kOk);
  ScopeGuard free_rooms([this] { FwKeptRoomsFree(gsv); });
  for (const FwFormat format : {kPositional, kWordCount}) {
    FwAccess index = new_index(format);
    index.keeps_room = true;
    Postings long_list;
    Postings longer_list;
    for (FwDocument document = 1; document < 60000; document += 2) {
      long_list.push_back({document, static_cast<std::uint32_t>(document % 50)});
      longer_list.push_back({document, 7});
      longer_list.push_back({static_cast<FwDocument>(document + 1), static_cast<std::uint32_t>(document % 900)});
    }
    const Postings short_list = {{4, 1}, {4, 8}, {70, 2}};
    const RecNo long_row = add(index, long_list);
    const RecNo longer_row = add(index, longer_list);
    const RecNo short_row = add(index, short_list);
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(drain(index, open(index, longer_row)), longer_list);
      EXPECT_EQ(drain(index, open(index, long_row)), long_list);
      EXPECT_EQ(drain(index, open(index, short_row)), short_list);
      FwCursor open_long = open(index, long_row);
      ASSERT_TRUE(FwSkipTo(&open_long, 1001));
      EXPECT_EQ(drain(index, open(index, short_row)), short_list);
      EXPECT_EQ(drain(index, open(index, longer_row)), longer_list);
      EXPECT_FALSE(FwSkipTo(&open_long, 1002));
      EXPECT_EQ(open_long.document, 1003u);
      EXPECT_GT(FwKeptRoomBytes(gsv), 0u);
    }
    FwCursor late = open(index, longer_row);
    FwKeptRoomsFree(gsv);
    EXPECT_EQ(FwKeptRoomBytes(gsv), 0u);
    EXPECT_EQ(drain(index, std::move(late)), longer_list);
    ASSERT_EQ(FwKeptRoomsStart(gsv), kOk);
  }
}

// A cursor takes room for as many documents as its list can hold: never more than any list holds, nor than its
// partition has. Its bytes alone, read as documents of one occurrence each, would ask for far more when a few documents
// hold many words.
TEST_F(PostingsTest, ACursorTakesRoomForNoMoreDocumentsThanItsListCanHold) {
  for (const FwFormat format : {kPositional, kWordCount}) {
    const FwAccess index = new_index(format);
    Postings postings;
    for (const FwDocument document : {2, 5}) {
      for (std::uint32_t word = 1; word <= 100000; ++word) {
        postings.push_back({document, format == kPositional ? word << 12 : word << 14});
      }
    }
    const RecNo row = add(index, postings);
    const FwCodec& codec = format == kPositional ? FwPsw : FwWct;
    FwCursor cursor = open(index, row);
    ASSERT_GT(cursor.list.size() / codec.shortest_document, kFwMostListDocuments) << static_cast<int>(format);
    EXPECT_LE(cursor.entries.capacity(), kFwMostListDocuments) << static_cast<int>(format);
    EXPECT_EQ(drain(index, std::move(cursor)), postings) << static_cast<int>(format);

    // A damaged list may hold more documents than its partition: the room then grows.
    for (const std::uint16_t documents : {6, 1}) {
      Partition partition;
      partition.document_count = documents;
      FwAccess searching;
      ASSERT_EQ(FwOpen(gsv, &searching, index.did, &partition, FwUse::kSearch), kOk);
      cursor = open(searching, row);
      if (documents >= 6) {
        EXPECT_LE(cursor.entries.capacity(), documents) << static_cast<int>(format);
      }
      EXPECT_EQ(drain(searching, std::move(cursor)), postings) << static_cast<int>(format) << " " << documents;
    }
  }
}

TEST(KeptRoomTest, GivesTheLeastThatFitsAndKeepsWithinItsBounds) {
  using Room = std::vector<std::uint64_t>;
  using Kept = FwKeptRoom<Room>;
  constexpr std::size_t kLeastItems = Kept::kLeastBytes / sizeof(std::uint64_t);
  constexpr std::size_t kItemsInBound = Kept::kMostBytes / sizeof(std::uint64_t);
  const auto with_room = [](std::size_t items) {
    Room room(3, 7);
    room.reserve(items);
    return room;
  };
  Kept kept;
  Room taken;
  EXPECT_FALSE(kept.take(1, &taken));
  for (const std::size_t items : {2 * kLeastItems, 8 * kLeastItems, kLeastItems, kLeastItems - 1, kItemsInBound}) {
    Room room = with_room(items);
    kept.give(&room);
    EXPECT_EQ(room.capacity(), 0u);  // Kept or freed, never left to its giver.
  }
  EXPECT_EQ(kept.count(), 3u);  // Neither the one too small nor the one beyond the bound.
  EXPECT_EQ(kept.bytes(), 11 * Kept::kLeastBytes);

  ASSERT_TRUE(kept.take(kLeastItems + 1, &taken));
  EXPECT_EQ(taken.capacity(), 2 * kLeastItems);
  EXPECT_THAT(taken, IsEmpty());
  EXPECT_FALSE(kept.take(9 * kLeastItems, &taken));  // None fits: nothing is taken.
  ASSERT_TRUE(kept.take(1, &taken));
  EXPECT_EQ(taken.capacity(), kLeastItems);
  ASSERT_TRUE(kept.take(1, &taken));
  EXPECT_EQ(taken.capacity(), 8 * kLeastItems);
  EXPECT_FALSE(kept.take(1, &taken));
  EXPECT_EQ(kept.bytes(), 0u);

  for (std::size_t given = 0; given < 2 * Kept::kMostKept; ++given) {
    Room room = with_room(kLeastItems);
    kept.give(&room);
  }
  EXPECT_EQ(kept.count(), Kept::kMostKept);
  EXPECT_LE(kept.bytes(), Kept::kMostBytes);
}

TEST_F(PostingsTest, RangeFindsOccurrencesOrHintsAtTheNext) {
  struct Case {
    bool zone;
    FwSpan window;
    FwMatches matches;
    std::array<std::uint32_t, 4> expected;  // Count, first, last, document.
  };
  using enum FwMatches;
  const Case cases[] = {
      {false, {0, 99, 0}, kAll, {0, 0, 0, 2}},       {false, {5, 9, 2}, kAll, {2, 5, 9, 2}},
      {false, {4, 99, 2}, kFirstOnly, {1, 5, 5, 2}}, {false, {6, 8, 2}, kAll, {0, 9, 0, 2}},
      {false, {10, 99, 2}, kAll, {0, 0, 0, 6}},      {false, {8, 99, 6}, kAll, {0, 0, 0, 0xFFFF}},
      {false, {0, 99, 7}, kAll, {0, 0, 0, 0xFFFF}},  {true, {12, 13, 2}, kAll, {1, 3, 20, 2}},
      {true, {21, 25, 2}, kAll, {0, 30, 31, 2}},     {true, {32, 99, 2}, kAll, {0, 0, 0, 0xFFFF}},
  };
  for (const FwFormat format : {kPositional, kWordCount}) {
    const FwAccess index = new_index(format);
    add(index, {{2, 3}, {2, 5}, {2, 9}, {6, 7}});
    add(index, {{2, 3, 20}, {2, 5, 6}, {2, 30, 31}}, true);
    for (const Case& c : cases) {
      FwCursor cursor = open(index, 0, c.zone);
      FwSpan found;
      const std::uint32_t count = FwRange(&cursor, c.window, c.matches, &found);
      EXPECT_EQ((std::array<std::uint32_t, 4>{count, found.first, found.last, found.document}), c.expected);
    }
  }
}

TEST_F(PostingsTest, MergedZonesDropThoseInsideAnother) {
  const FwAccess index = new_index(kWordCount);
  add(index, {{1, 5, 8, 2}, {1, 20, 30}}, true);
  add(index, {{1, 5, 12}, {1, 22, 25}, {1, 28, 40}, {4, 1, 1}}, true);
  EXPECT_THAT(bytes(index, 0, true), ElementsAre(1, 1, 9, 4, 19, 11, 0));
  EXPECT_EQ(drain(index, merged(index, rows({0, 1}, true))),
            (Postings{{1, 5, 12}, {1, 20, 30}, {1, 28, 40}, {4, 1, 1}}));
}

class PostingsModelTest : public PostingsTest, public ::testing::WithParamInterface<ListKind> {
 protected:
  static constexpr FwDocument kDocuments = 400;

  Postings random_postings(std::uint32_t most_per_document) {
    Postings postings;
    for (FwDocument document = 0; document < kDocuments; ++document) {
      std::uint32_t position = 0;
      for (std::uint32_t n = below(3) == 0 ? below(most_per_document) : 0; n > 0; --n) {
        position += 1 + below(1U << below(24));
        postings.push_back(zone ? Posting{document, position, position + below(999)}
                                : Posting{document, position, 0, below(256), below(1 << 24)});
      }
    }
    return postings;
  }
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(random() % bound); }

  const FwFormat format = std::get<0>(GetParam());
  const bool zone = std::get<1>(GetParam());
  std::mt19937 random{7};
};
INSTANTIATE_TEST_SUITE_P(, PostingsModelTest, EveryListKind(), ListKindName);

TEST_P(PostingsModelTest, ConcatAndRemapAgreeWithAModel) {
  const FwAccess first = new_index(format);
  FwAccess target = new_index(format);
  for (const std::uint32_t density : {2U, 3U, 20U, 300U}) {
    FwBytes dropped(BitArrayBytes(std::size_t{60000}));
    FwBytes deleted(dropped.size());
    std::generate(dropped.begin(), dropped.end(), [&] { return below(256) & below(256); });
    std::generate(deleted.begin(), deleted.end(), [&] { return below(256); });

    Postings expected;
    std::array<FwAccess, 3> sources = {first, first, first};
    for (std::size_t i = 0; i < sources.size(); ++i) {
      Postings postings = random_postings(density);
      sources[i].row = add(first, postings, zone);
      sources[i].document_offset = static_cast<FwDocument>(i * 20000);
      ASSERT_EQ(drain(first, open(first, sources[i].row, zone)), postings);
      for (Posting& p : postings) {
        p.document += sources[i].document_offset;
        if (!BitTest(dropped.data(), p.document)) expected.push_back(p);
      }
    }
    FwCursor cursor;
    cursor.zone = zone;
    const FwAccess* const pointers[] = {sources.data(), &sources[1], &sources[2]};
    ASSERT_EQ(FwWordConcat(gsv, target, &cursor, pointers, kLimit, "word", dropped), kOk);
    EXPECT_EQ(cursor.list.size() > 0x10000, density == 300);
    target.row = store(target, cursor);
    ASSERT_EQ(drain(target, open(target, target.row, zone)), expected);

    HeapVector<FwDocument> numbers;
    ASSERT_EQ(FwDeltaMap(gsv, &numbers, deleted.data(), 60000), kOk);
    std::erase_if(expected, [&](const Posting& p) { return BitTest(deleted.data(), p.document); });
    std::set<FwDocument> kept;
    for (Posting& p : expected) {
      kept.insert(p.document -= static_cast<FwDocument>(BIT_count(deleted.data(), p.document)));
    }
    EXPECT_EQ((zone ? FwZoneRemap : FwWordRemap)(gsv, target, &cursor, numbers.span()), kept.size());
    ASSERT_EQ(drain(target, open(target, store(target, cursor), zone)), expected);
  }
  EXPECT_THAT(state.codes(), IsEmpty());
}

TEST_P(PostingsModelTest, GroupsAgreeWithAModel) {
  if (zone) return;
  FwAccess index = new_index(format);
  std::set<std::pair<FwDocument, std::uint32_t>> places;
  FwBytes expected_bits(BitArrayBytes(kDocuments));
  for (const std::uint32_t density : {2U, 9U, 400U}) {
    const Postings postings = random_postings(density);
    add(index, postings);
    for (const Posting& p : postings) {
      places.emplace(p.document, p.position);
      BitSet(expected_bits.data(), p.document);
    }
  }
  Postings expected;
  for (const auto& [document, position] : places) {
    expected.push_back({document, position});
  }
  EXPECT_EQ(drain(index, merged(index, rows({0, 1, 1, 2}))), expected);

  FwBytes bits(expected_bits.size());
  std::uint32_t hits = 0;
  EXPECT_EQ(FwGroupScore(gsv, index, {}, rows({0, 1, 2}), 0, &hits, bits), kOk);
  EXPECT_EQ(bits, expected_bits);

  // Up to a last document, those after it are neither found nor counted.
  constexpr FwDocument kLast = kDocuments / 3;
  for (std::size_t document = kLast + 1; document < kDocuments; ++document) {
    expected_bits[document / 8] &= static_cast<std::uint8_t>(~(1U << document % 8));
  }
  const std::uint32_t whole_hits = hits;
  std::fill(bits.begin(), bits.end(), 0);
  EXPECT_EQ(FwGroupScore(gsv, index, {}, rows({0, 1, 2}), 0, &hits, bits, FwLimits::kQuiet, nullptr, kLast), kOk);
  EXPECT_EQ(bits, expected_bits);
  EXPECT_LT(hits, whole_hits);
  EXPECT_GT(hits, 0U);
}

// A cursor that has answered some windows answers the next as a fresh one would, whether its windows step forwards
// through a document or go back, and whether the next document asked for is near or far, for one list and for a group
// of lists read as one.
TEST_P(PostingsModelTest, RangesAgreeWithAModelAsWindowsMove) {
  if (zone) return;
  using Places = std::map<FwDocument, std::set<std::uint32_t>>;
  FwAccess index = new_index(format);
  Places sparse;
  Places both;
  for (const std::uint32_t density : {9U, 400U}) {
    const Postings postings = random_postings(density);
    add(index, postings);
    for (const Posting& p : postings) {
      if (density == 9) sparse[p.document].insert(p.position);
      both[p.document].insert(p.position);
    }
  }
  std::vector<std::pair<FwCursor, const Places*>> readers;
  readers.emplace_back(open(index, 0), &sparse);
  readers.emplace_back(merged(index, rows({0, 1})), &both);
  for (auto& [cursor, places] : readers) {
    for (FwDocument document = 0; document < kDocuments;
         document += static_cast<FwDocument>(1 + (below(8) == 0 ? below(kDocuments / 3) : below(2)))) {
      const auto at = places->lower_bound(document);
      const FwDocument next = at == places->end() ? kFwNoDocument : at->first;
      std::uint32_t from = 0;
      for (int window = 0; window < 30; ++window) {
        from = below(4) == 0 ? below(from + 1) : from + below(1U << below(24));
        const FwSpan span = {from, below(5) == 0 ? kFwNoPosition : from + below(1U << below(22)), document};
        const FwMatches matches = below(2) == 0 ? FwMatches::kAll : FwMatches::kFirstOnly;

        std::uint32_t count = 0;
        FwSpan expected = {0, 0, next};
        if (next == document) {
          const std::set<std::uint32_t>& positions = at->second;
          const auto first = positions.lower_bound(span.first);
          const auto end = positions.upper_bound(span.last);
          if (first != positions.end() && *first <= span.last) {
            count = matches == FwMatches::kAll ? static_cast<std::uint32_t>(std::distance(first, end)) : 1;
            expected = {*first, matches == FwMatches::kAll ? *std::prev(end) : *first, document};
          } else if (first != positions.end()) {
            expected = {*first, 0, document};
          } else {
            expected.document = std::next(at) == places->end() ? kFwNoDocument : std::next(at)->first;
          }
        }
        FwSpan found;
        ASSERT_EQ(FwRange(&cursor, span, matches, &found), count) << document << ' ' << from;
        ASSERT_EQ(std::tie(found.first, found.last, found.document),
                  std::tie(expected.first, expected.last, expected.document))
            << document << ' ' << from;
      }
    }
  }
}

// A group read as one list answers every window as a list written of its rows' merged occurrences does, even when a
// row is damaged. A qualifier that passes everything has the group written out, which gives that list.
TEST_P(PostingsModelTest, MergedGroupsAnswerRangesAsTheirWrittenList) {
  if (zone) return;
  FwAccess index = new_index(format);
  for (const std::uint32_t density : {2U, 9U, 400U}) {
    add(index, random_postings(density));
  }
  const FwBytes sound = bytes(index, 1);
  std::vector<RecNo> garbled;
  for (int round = 0; round < 40; ++round) {
    FwBytes list = sound;
    for (int times = 0; times < 3; ++times) {
      list[below(static_cast<std::uint32_t>(list.size()))] = static_cast<std::uint8_t>(below(256));
    }
    FwCursor cursor;
    ASSERT_EQ(FwBufferFill(gsv, &cursor.list, list), kOk);
    garbled.push_back(store(index, cursor));
  }

  const auto passes = [](void*, FwQualifyArgs*) -> std::int16_t { return 1; };
  int compared = 0;
  // The first two groups are sound, and the second has more rows than are merged a document at a time.
  std::vector<std::vector<RecNo>> groups = {{0, 1, 1, 2}, {0, 1, 2, 0, 1, 2, 2, 1, 0, 1}};
  for (const RecNo row : garbled) {
    groups.push_back({0, row, 2});
  }
  for (const std::vector<RecNo>& group : groups) {
    const FwRowList& words = rows(group);
    FwCursor joined;
    FwCursor written;
    index.qualifier = nullptr;
    const bool was_joined = FwGroupMerge(gsv, index, &joined, words, 0) == kOk;
    index.qualifier = passes;
    const bool was_written = FwGroupMerge(gsv, index, &written, words, 1) == kOk;
    state.clear_messages();
    ASSERT_EQ(was_joined, was_written);
    if (!was_joined) continue;
    ++compared;
    for (FwDocument document = 0; document <= kDocuments; document += static_cast<FwDocument>(1 + below(3))) {
      for (int window = 0; window < 4; ++window) {
        const std::uint32_t from = below(2) == 0 ? 0 : below(1U << below(26));
        const FwSpan span = {from, window == 3 ? kFwNoPosition : from + below(1U << below(26)), document};
        const FwMatches matches = below(2) == 0 ? FwMatches::kAll : FwMatches::kFirstOnly;
        FwSpan expected;
        FwSpan found;
        ASSERT_EQ(FwRange(&joined, span, matches, &found), FwRange(&written, span, matches, &expected));
        ASSERT_EQ(std::tie(found.first, found.last, found.document),
                  std::tie(expected.first, expected.last, expected.document));
      }
    }
  }
  EXPECT_GT(compared, 12);
}

// Too long a list keeps its first documents, written or joined; a list that an earlier build emptied adds nothing to a
// merge, and one that merely lost its documents neither.
TEST_P(PostingsModelTest, ALongListKeepsTheDocumentsThatFit) {
  FwAccess index = new_index(format);
  FwAccess later = index;
  later.document_offset = 400;
  FwCursor cursor;
  cursor.zone = zone;
  const FwAccess* const both[] = {&index, &later};
  const auto join = [&](std::size_t limit, const FwBytes& dropped = {}) {
    EXPECT_EQ(FwWordConcat(gsv, index, &cursor, both, limit, "word", dropped), kOk);
    return store(index, cursor);
  };
  const auto is_head = [](const Postings& part, const Postings& whole) {
    return !part.empty() && part.size() < whole.size() && std::equal(part.begin(), part.end(), whole.begin());
  };
  const Postings postings = random_postings(5);
  later.row = index.row = add(index, postings, zone);
  const std::size_t size = bytes(index, index.row, zone).size();
  Postings twice = postings;
  for (Posting p : postings) {
    p.document += 400;
    twice.push_back(p);
  }

  const RecNo written = add(index, postings, zone, size / 2);
  EXPECT_TRUE(is_head(drain(index, open(index, written, zone)), postings));
  EXPECT_LT(bytes(index, written, zone).size(), size / 2);
  // A joined list is as long as its parts, but for a few bytes at each seam.
  EXPECT_EQ(drain(index, open(index, join(2 * size + 8), zone)), twice);
  const RecNo joined = join(size * 3 / 2);
  EXPECT_TRUE(is_head(drain(index, open(index, joined, zone)), twice));
  EXPECT_LT(bytes(index, joined, zone).size(), size * 3 / 2);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kWordListTooLarge, msg::kMergedWordListTooLarge));

  const RecNo all_dropped = join(kLimit, FwBytes(200, 0xFF));
  const std::vector<FwDocument> gone(400, kFwNoDocument);
  EXPECT_EQ((zone ? FwZoneRemap : FwWordRemap)(gsv, index, &cursor, gone), 0);
  const RecNo squeezed = store(index, cursor);
  EXPECT_EQ(bytes(index, squeezed, zone), (format == kWordCount || zone ? FwBytes{0xFF, 0xFF, 3} : FwBytes(4, 0xFF)));
  // Not even the first document fits, which leaves the mark of a word that was too frequent.
  const RecNo emptied = add(index, postings, zone, 3);
  EXPECT_LE(bytes(index, emptied, zone).size(), FwCodecOf(index, cursor).empty_list_size);
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kWordListTooLarge));
  const Postings from_later(twice.begin() + static_cast<std::ptrdiff_t>(postings.size()), twice.end());
  for (const RecNo empty : {all_dropped, squeezed, emptied}) {
    index.row = empty;
    EXPECT_EQ(drain(index, open(index, join(kLimit), zone)), from_later);
  }
  EXPECT_THAT(state.take_codes(), ElementsAre(msg::kWordStaysDropped));
  later.row = emptied;
  EXPECT_LE(bytes(index, join(kLimit), zone).size(), FwCodecOf(index, cursor).empty_list_size);
}

TEST_F(PostingsTest, AListStaysShortEnoughForItsSizeField) {
  for (const FwFormat format : {kPositional, kWordCount}) {
    FwAccess index = new_index(format, 0);
    Postings postings;
    for (FwDocument document = 0; document < 20000; ++document) {
      for (const std::uint32_t position : {1, 3, 5})
        postings.push_back({document, position});
    }
    FwAccess later = index;
    later.row = index.row = add(index, postings);
    const Postings kept = drain(index, open(index, index.row));
    EXPECT_TRUE(!kept.empty() && kept.size() < postings.size() &&
                std::equal(kept.begin(), kept.end(), postings.begin()));
    later.document_offset = 20000;
    const FwAccess* const both[] = {&index, &later};
    FwCursor cursor;
    ASSERT_EQ(FwWordConcat(gsv, index, &cursor, both, kLimit, "word"), kOk);
    EXPECT_THAT(drain(index, open(index, store(index, cursor))), ElementsAreArray(kept));
    EXPECT_THAT(state.take_codes(), ElementsAre(msg::kWordListTooLarge, msg::kMergedWordListTooLarge));
  }
}

TEST_P(PostingsModelTest, DamagedListsAreReportedOrReadHarmlessly) {
  FwAccess index = new_index(format);
  const RecNo sound = add(index, random_postings(3), zone);
  const FwBytes original = bytes(index, sound, zone);
  const std::vector<std::uint16_t> lengths(kDocuments, 50);
  // Bits without the lengths, scores with them.
  const auto score = [&](const std::vector<RecNo>& group, std::span<const std::uint16_t> with) {
    FwBytes out(with.empty() ? BitArrayBytes(kDocuments) : kDocuments);
    std::uint32_t hits = 0;
    const bool scored = FwGroupScore(gsv, index, with, rows(group, zone), 0, &hits, out) == kOk;
    return std::pair(scored, out);
  };
  const auto sound_bits = score({sound}, {});
  const auto sound_scores = score({sound}, lengths);
  ASSERT_TRUE(sound_bits.first && sound_scores.first);
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    FwBytes list = original;
    list[below(static_cast<std::uint32_t>(list.size()))] = static_cast<std::uint8_t>(250 + below(10));
    if (round % 4 == 0) list.resize(below(static_cast<std::uint32_t>(list.size())));
    FwCursor cursor;
    cursor.zone = zone;
    ASSERT_EQ(FwBufferFill(gsv, &cursor.list, list), kOk);
    const FwRowList& group = rows({sound, store(index, cursor)}, zone);
    FwBytes bits(BitArrayBytes(kDocuments));
    std::uint32_t hits = 0;
    const bool scored = FwGroupScore(gsv, index, {}, group, 0, &hits, bits) == kOk;
    // Damage past the last document that is wanted is told all the same.
    EXPECT_EQ(FwGroupScore(gsv, index, {}, group, 0, &hits, bits, FwLimits::kQuiet, nullptr, 0) == kOk, scored);
    const bool was_merged = FwGroupMerge(gsv, index, &cursor, group, 0) == kOk;
    EXPECT_EQ(state.reported(msg::kPostingsDamaged), !scored || !was_merged);
    refused += was_merged ? 0 : 1;
    // A row found damaged has scored nothing, though the rows before it have.
    const RecNo damaged = group.rows().back();
    for (const auto& [with, alone] :
         {std::pair(std::span<const std::uint16_t>(), sound_bits), std::pair(std::span(lengths), sound_scores)}) {
      const auto after = score({sound, damaged}, with);
      if (!after.first) {
        EXPECT_EQ(after.second, alone.second);
      }
      const auto first = score({damaged, sound}, with);
      EXPECT_EQ(first.first, after.first);
      if (!first.first) {
        EXPECT_THAT(first.second, Each(0));
      }
    }
    drain(index, std::move(cursor));
    state.clear_messages();
  }
  EXPECT_GT(refused, 50);
}

TEST_F(PostingsTest, ScoresFoldOverTheRows) {
  const FwAccess index = new_index(kWordCount);
  add(index, {{0, 1}, {1, 1}, {3, 1}, {3, 2}});
  add(index, {{1, 2}});
  const std::uint16_t lengths[] = {65000, 300, 10, 2};
  FwBytes scores(4);
  std::uint32_t hits = 0;
  EXPECT_EQ(FwGroupScore(gsv, index, lengths, rows({0, 1}), 0, &hits, scores), kOk);
  EXPECT_THAT(scores, ElementsAre(76, 95, 0, 100));
  EXPECT_EQ(hits, 4U);
}

TEST_F(PostingsTest, GroupsHaveLimits) {
  const FwAccess index = new_index(kPositional);
  add(index, {{0, 1}});
  add(index, Postings(20000));
  add(index, Postings(400000));
  FwCursor cursor;
  EXPECT_EQ(FwGroupMerge(gsv, index, &cursor, rows(std::vector<RecNo>(10000)), 0), kOk);
  EXPECT_EQ(FwGroupMerge(gsv, index, &cursor, rows(std::vector<RecNo>(10001)), 0), msg::kTooManyWordRows);
  // Megabytes, as the case variants of a common word have in a full partition, are read, also beyond the longest list
  // that a merge keeps, which one of them may reach; not beyond four such lists.
  EXPECT_EQ(FwGroupMerge(gsv, index, &cursor, rows(std::vector<RecNo>(70, 1)), 0), kOk);
  EXPECT_EQ(FwGroupMerge(gsv, index, &cursor, rows(std::vector<RecNo>(60, 2)), 0), kOk);
  EXPECT_GT(60 * cursor.parts.front().list.size(), kFwLongestList);
  EXPECT_EQ(FwGroupMerge(gsv, index, &cursor, rows(std::vector<RecNo>(240, 2)), 0), msg::kTooManyOccurrences);
  EXPECT_FALSE(cursor.is_open());
  EXPECT_THAT(state.codes(), IsEmpty());
  EXPECT_EQ(FwGroupMerge(gsv, index, &cursor, rows(std::vector<RecNo>(10001)), 0, FwLimits::kReport),
            msg::kTooManyWordRows);
  EXPECT_LT(FwGroupMerge(gsv, index, &cursor, rows({}), 0), 0);
  EXPECT_THAT(state.codes(),
              ElementsAre(msg::kWordGroupTooLong, msg::kWordMergeFailed, msg::kWordGroupEmpty, msg::kWordMergeFailed));
}

TEST_F(PostingsTest, HitsComeByPositionWithTheirValues) {
  FwAccess index = new_index(kPositional);
  add(index, {{0, 1, 0, 0, 11}, {2, 4, 0, 0, 44}, {2, 9, 0, 0, 99}});
  add(index, {{2, 2, 0, 0, 22}, {2, 4, 0, 0, 45}});
  add(index, {{2, 3, 8}}, true);
  ASSERT_EQ(FwOpen(gsv, &index, index.did, nullptr, FwUse::kSearch), kOk);
  const auto hits_of = [&](const FwRowList& group, FwDocument document) {
    FwHit* hits = nullptr;
    std::string text = FwDocHits(gsv, &index, group, 0, document, state.heap(), &hits) == kOk ? "" : "failed";
    for (const FwHit* hit = hits; hit != nullptr; hit = hit->next) {
      text += std::to_string(hit->position) + "=" + std::to_string(hit->value) + " ";
      EXPECT_EQ(hit->length, 4);
    }
    FwHitsFree(gsv, state.heap(), hits);
    return text;
  };
  const FwRowList& words = rows({0, 1});
  EXPECT_EQ(hits_of(words, 2), "2=22 4=44 4=45 9=99 ");
  EXPECT_EQ(hits_of(words, 1), "");
  EXPECT_EQ(hits_of(rows({0}, true), 2), "3=8 ");
  index.location = {kFwLocationIsRow, 0};
  EXPECT_EQ(hits_of(words, 2), "2=1 4=0 4=1 9=0 ");
  FailEachAllocation(state, [&](const ScopedFault& fault) {
    const std::string text = hits_of(words, 2);
    EXPECT_EQ(text == "failed", fault.struck());
  });
}

TEST_F(PostingsTest, DumpShowsFiguresAndOccurrences) {
  const FwAccess index = new_index(kPositional);
  const FwCursor words = open(index, add(index, {{3, 0x0102, 0, 10, 17}, {3, 0x0200, 0, 1}, {7, 0x10000, 0, 0, 2}}));
  const FwCursor zones = open(index, add(index, {{1, 5, 8, 2}}, true), true);
  CapturedOutput output(gsv);
  FwDump(gsv, index, nullptr);
  FwDump(gsv, index, &words, FwDetail::kOccurrences);
  FwDump(gsv, index, &zones, FwDetail::kOccurrences);
  EXPECT_EQ(output.take(),
            "Doc\tPara\tSent\tWord\n17\t2\t2\t3\t3\n   3: <0> <0 1 2> [TL:a,11]<0 2 0> [T:1]\n   7: <2> <1 0 0> [L:2]\n"
            "5\t1\t1\n   1: <0> {1}5-8 \n");

  const FwAccess counted = new_index(kWordCount);
  const FwCursor counts = open(counted, add(counted, {{3, 2, 0, 10, 17}, {3, 5, 0, 1}, {7, 9, 0, 0, 2}}));
  FwDump(gsv, counted, nullptr);
  FwDump(gsv, counted, &counts, FwDetail::kOccurrences);
  EXPECT_EQ(output.take(), "Doc\tWord\n7\t2\t3\n   3: <0> 2 [TL:a,11]5 [T:1]\n   7: <2> 9 [L:2]\n");
}

}  // namespace
}  // namespace zum::test
