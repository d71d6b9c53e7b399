/*
 * Reads a closed partition back into plain strings and numbers, so that two indexes can be
 * compared by value. `Read` opens the .did file once and fills one `IndexContents` step by step,
 * and the first step that fails ends it. The words must be read before the clusters, because
 * cluster entries hold row numbers that `order` turns into words. `RandomPages` supplies varied
 * input for such comparisons.
 */
#include "support/index_contents.h"

#include <array>

#include <gtest/gtest.h>

#include "engine/partition/index_header.h"
#include "engine/postings/cursor.h"
#include "engine/postings/dump.h"
#include "engine/word_merge/clusters.h"
#include "storage/database/database.h"
#include "storage/database/field_index.h"
#include "storage/database/fields.h"

namespace zum::test {
namespace {

// The zone test comes first because zones are read with the same `access` as words, so the format
// alone can't tell them apart.
std::string PlaceText(const FwAccess& access, const FwCursor& cursor) {
  using std::to_string;
  if (cursor.zone) return to_string(cursor.position) + "-" + to_string(cursor.zone_end);
  if (access.counts_words()) return to_string(cursor.position);
  return to_string(FwParagraphOf(cursor.position)) + "." + to_string(FwSentenceOf(cursor.position)) + "." +
         to_string(FwWordOf(cursor.position));
}

StatusCode ReadLists(GlobalState* gsv, const FwAccess& access, bool zones, IndexContents* out) {
  const char* column = zones ? kFwZoneField : kFwWordField;
  for (RecNo row = 0; row < QDBN_count(gsv, access.did, column); ++row) {
    std::array<char, kFwWordBytes> name;
    ZUM_TRY(QDBN_get_text(gsv, access.did, column, row, name.data(), name.size()));
    if (!zones) out->order.emplace_back(name.data());
    // Indexing the map creates the entry even when the list is empty, so a word without
    // occurrences still shows up in a comparison.
    std::string& text = (zones ? out->zones : out->words)[name.data()];
    FwCursor cursor;
    cursor.row = row;
    cursor.zone = zones;
    ZUM_TRY(FwCursorOpen(gsv, access, &cursor, zones ? FwAuxSet() : kFwAllAux));
    while (FwNext(gsv, access, &cursor)) {
      text += (text.empty() ? "" : " ") + std::to_string(cursor.document) + ":" + PlaceText(access, cursor);
      if (!zones) text += FwAuxText(gsv, access, cursor, cursor.occurrence);
    }
  }
  return kOk;
}

StatusCode ReadClusters(GlobalState* gsv, QdbHandle* did, const char* column, IndexContents* out) {
  std::int32_t mark = 0;
  for (RecNo row = 0; row < QDBN_count(gsv, did, column); ++row) {
    std::int32_t entry = 0;
    ZUM_TRY(QDBN_get_int(gsv, did, column, row, &entry));
    // A new key is marked by a change of the bit, not by its value. Bits 0 0 1 1 0 over the words
    // a to e give "a b|c d|e".
    const bool new_key = std::exchange(mark, entry & kQdbRunMark) != (entry & kQdbRunMark);
    if (row > 0) out->clusters[column] += new_key ? "|" : " ";
    // `at` throws for a row beyond the words read, where `[]` would read outside the vector.
    out->clusters[column] += out->order.at(QdbEntryRecord(entry));
  }
  return kOk;
}

StatusCode Read(GlobalState* gsv, const std::string& file, IndexContents* out) {
  ScopedQdb did(gsv);
  FwAccess access;
  ZUM_TRY(did.open(file.c_str()));
  ZUM_TRY(FwOpen(gsv, &access, did.get(), nullptr, FwUse::kWrite));
  ZUM_TRY(ReadLists(gsv, access, false, out));
  ZUM_TRY(ReadLists(gsv, access, true, out));
  for (const ClusterKind& kind : kClusterKinds) {
    if (FwColumnState(gsv, did.get(), kind.column) >= 0) ZUM_TRY(ReadClusters(gsv, did.get(), kind.column, out));
  }
  // The new element is added first and then filled through the reference that `emplace_back`
  // returns.
  for (RecNo row = 0; row < QDBN_count(gsv, did.get(), kFwDocumentLengthField); ++row)
    ZUM_TRY(QDBN_get_int(gsv, did.get(), kFwDocumentLengthField, row, &out->lengths.emplace_back()));
  return FwDocCountGet(gsv, did.get(), &out->documents);
}

}  // namespace

std::string DocumentColumn(GlobalState* gsv, const std::string& path, const char* name) {
  ScopedQdb ddd(gsv);
  EXPECT_EQ(ddd.open((path + ".ddd").c_str()), kOk);
  std::string values;
  for (RecNo row = 0; row < QDBN_count(gsv, ddd.get(), name); ++row) {
    std::array<char, 64> text;
    EXPECT_EQ(QDBN_get_text(gsv, ddd.get(), name, row, text.data(), text.size()), kOk);
    // The separator depends on the row, not on the text so far, so empty values keep their place:
    // "a", "" and "c" give "a||c".
    values.append(row > 0 ? "|" : "").append(text.data());
  }
  return values;
}

IndexContents ReadIndex(TestState& state, const std::string& path) {
  IndexContents contents;
  EXPECT_EQ(Read(state.gsv(), path + ".did", &contents), kOk) << state.text();
  return contents;
}

void ExpectSameIndex(const IndexContents& actual, const IndexContents& expected) {
  EXPECT_EQ(actual.order, expected.order);
  EXPECT_EQ(actual.words, expected.words);
  EXPECT_EQ(actual.zones, expected.zones);
  EXPECT_EQ(actual.clusters, expected.clusters);
  EXPECT_EQ(actual.lengths, expected.lengths);
  EXPECT_EQ(actual.documents, expected.documents);
}

std::vector<TestDocument> RandomPages(std::mt19937* random, int count) {
  constexpr std::array kRoots = {"walk", "Walk", "WALK", "work", "smith", "smyth", "internation", "Internation", "b"};
  constexpr std::array kEndings = {"", "", "s", "ed", "ing", "al", "ally", "1", "22"};
  constexpr std::array kGaps = {" ", " ", " ", " ", ", ", ". ", ".\n\n", " <h1>", "</h1> ", " <cite>", "</cite> "};
  // The raw output of `mt19937` is fixed by the standard, unlike that of the library's
  // distributions, so a seed gives the same pages everywhere. Repeated choices act as weights: a
  // plain space is 4 of the 11 gaps.
  const auto any = [&](const auto& choices) { return choices[(*random)() % choices.size()]; };
  std::vector<TestDocument> pages;
  for (int page = 0; page < count; ++page) {
    std::string text;
    // One page in eight is empty by the first draw, and a second draw of 0 adds a few more. Tags
    // are drawn like other gaps, so zones may stay open or close unopened.
    for (auto words = (*random)() % 8 == 0 ? 0 : (*random)() % 60; words > 0; --words)
      text.append(any(kRoots)).append(any(kEndings)).append(any(kGaps));
    pages.emplace_back(text);
  }
  return pages;
}

}  // namespace zum::test
