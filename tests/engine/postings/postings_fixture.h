/*
 * Builds temporary word-index databases, writes lists into them and reads them back as plain
 * values, so that a test can compare what went in with what came out. A new index comes first;
 * adding postings to it gives a row number, by which the row is then opened, read as bytes or
 * merged in a group. All helpers share one state, and their checks are non-fatal, so a helper
 * still returns a value after a failure.
 */
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/bytes.h"
#include "engine/postings/groups.h"
#include "engine/postings/writing.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {

/// A word's occurrence with its aux values, or a zone up to `end`.
struct Posting {
  FwDocument document = 0;
  std::uint32_t position = 0;
  // Inclusive, and 0 for a word.
  std::uint32_t end = 0;
  std::uint32_t qualify = 0;
  // Three bytes are stored, so a value of 1 << 24 or more would not read back equal.
  std::uint32_t location = 0;

  friend bool operator==(const Posting&, const Posting&) = default;
  // A zone {3, 5, 8, 2, 17} prints as 3:5-8/2/17.
  friend std::ostream& operator<<(std::ostream& out, const Posting& p) {
    return out << p.document << ':' << p.position << '-' << p.end << '/' << p.qualify << '/' << p.location;
  }
};
using Postings = std::vector<Posting>;

/// Word indexes with one-byte Qualify values and three-byte Location values.
class PostingsTest : public ::testing::Test {
 protected:
  // In bytes; a list that would outgrow its limit keeps only its first documents.
  static constexpr std::size_t kLimit = 0x200000;

  /// `size_bytes` is the width of the field that tells the length of a word's list; 0 leaves it undeclared, and so 2.
  FwAccess new_index(FwFormat format, int size_bytes = 4) {
    const std::string column = format == FwFormat::kPositional ? "FWDATA" : "FWCOUNT";
    // The count of indexes so far keeps the files apart in the shared directory: i0, i1 and so on.
    const std::string name = "i" + std::to_string(indexes_.size());
    const std::string size_field =
        size_bytes > 0 ? "  fixwidth: " + column + "_SZ " + std::to_string(size_bytes) + " unsigned-integer\n" : "";
    // The constants 3 and 1 are the value widths that add and drain use as literals, so they must
    // change together.
    const std::string descriptor = dir.write(name + ".dsc",
                                             "$control: 1\ndescriptor:\n{\n data-table: wrd\n {\n"
                                             "  varwidth: FWWORD wwv\n  varwidth: " +
                                                 column + " wlv\n" + size_field + R"(
      varwidth: Location wlo
      fixwidth: Location_SZ 4 unsigned-integer
      constant: Location_Bytes signed-integer 3
      varwidth: FWAUX1 wqu
      fixwidth: FWAUX1_SZ 4 unsigned-integer
      constant: FWAUX1SIZE signed-integer 1
    }
    data-table: wzn
    {
      varwidth: FWZONE wzv
      varwidth: FWZONEDATA wzl
      fixwidth: FWZONEDATA_SZ 4 unsigned-integer
    }
  }
)");
    ScopedQdb& did = indexes_.emplace_back(gsv);
    FwAccess access;
    EXPECT_EQ(did.create((dir / (name + ".did")).c_str(), descriptor.c_str()), kOk) << state.text();
    EXPECT_EQ(FwOpen(gsv, &access, did.get(), nullptr, FwUse::kWrite), kOk) << state.text();
    return access;
  }

  /// Appends a word, or a zone, the way the index builder does.
  RecNo add(const FwAccess& access, const Postings& postings, bool zone = false, std::size_t limit = kLimit) {
    // Index 0 ends a chain, so entry 0 is a filler, and the aux arrays begin with one blank value
    // to match.
    std::vector<FwStoreEntry> entries(1);
    FwBytes qualify(1);
    FwBytes location(3);
    for (const Posting& p : postings) {
      // Each entry links to the one before it: the first to 0, the second to 1.
      entries.push_back({static_cast<std::uint32_t>(entries.size() - 1), p.position, p.document, 0});
      if (zone) {
        // A zone takes two entries, the second one past its end: 5 to 8 gives 5 and 9.
        entries.push_back({static_cast<std::uint32_t>(entries.size() - 1), p.end + 1, p.document,
                           static_cast<std::uint16_t>(p.qualify)});
      }
      qualify.push_back(static_cast<std::uint8_t>(p.qualify));
      location.resize(location.size() + 3);
      UTL_put_u24(&location[location.size() - 3], p.location);
    }
    FwCursor cursor;
    cursor.zone = zone;
    // The chain is entered at its newest entry. Without postings that is 0, and kOk is still
    // expected.
    EXPECT_EQ(FwWordWrite(gsv, access, &cursor, {entries, location, qualify, limit, true}, "word",
                          static_cast<std::uint32_t>(entries.size() - 1)),
              kOk);
    return store(access, cursor);
  }

  RecNo store(const FwAccess& access, const FwCursor& cursor) {
    const FieldId texts = QDBN_field_id(gsv, access.did, cursor.zone ? kFwZoneField : kFwWordField);
    // The count before the write is the next free row. Words and zones are counted apart, each
    // from 0.
    const RecNo row = QDBF_count(gsv, access.did, texts);
    EXPECT_EQ(FwCursorWrite(gsv, access, cursor, row, texts, "word"), kOk) << state.text();
    return row;
  }

  FwCursor open(const FwAccess& access, RecNo row, bool zone = false) {
    FwCursor cursor;
    cursor.row = row;
    cursor.zone = zone;
    EXPECT_EQ(FwCursorOpen(gsv, access, &cursor, kFwAllAux), kOk) << state.text();
    return cursor;
  }

  // Copies the list, as the cursor ends with the call.
  FwBytes bytes(const FwAccess& access, RecNo row, bool zone = false) {
    const FwCursor cursor = open(access, row, zone);
    return {cursor.list.begin(), cursor.list.end()};
  }

  Postings drain(const FwAccess& access, FwCursor cursor) {
    Postings postings;
    while (FwNext(gsv, access, &cursor)) {
      // Counts through the whole list, not within a document. Merged groups give 0 for both
      // values.
      const auto index = static_cast<std::size_t>(cursor.occurrence);
      postings.push_back({cursor.document, cursor.position, cursor.zone_end,
                          FwAuxValue(cursor.qualify_values.span(), 1, index),
                          FwAuxValue(cursor.location_values.span(), 3, index)});
    }
    return postings;
  }

  /// Lasts as long as the test.
  const FwRowList& rows(const std::vector<RecNo>& numbers, bool zones = false) {
    FwRowList* list = FwRowListNew(gsv, gsv->root_heap, numbers);
    if (zones) list->mark_as_zones();
    return *list;
  }

  // For groups that must merge; tests of refusals call FwGroupMerge themselves.
  FwCursor merged(const FwAccess& access, const FwRowList& group, std::uint32_t operand = 0) {
    FwCursor cursor;
    EXPECT_EQ(FwGroupMerge(gsv, access, &cursor, group, operand), kOk) << state.text();
    return cursor;
  }

  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();

 private:
  // A deque leaves its elements in place as it grows at the back. Being declared last, the
  // databases are destroyed before the state and directory they use.
  std::deque<ScopedQdb> indexes_;
};

}  // namespace zum::test
