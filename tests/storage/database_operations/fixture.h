/*
 * Gives the database operation tests a temporary directory, a message state and one database, with
 * short helpers to describe, create, fill and read it. Schema text from `Table` goes through
 * `describe` into a descriptor file, from which `create` makes the database at `path`. Reading
 * helpers return "!" on failure, so a failed call shows up in an ordinary comparison.
 */
#pragma once

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/bytes.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/selection.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {

/// A `data-table` block. In `fields`, a ';' ends a line.
inline std::string Table(const std::string& name, std::string fields) {
  std::replace(fields.begin(), fields.end(), ';', '\n');
  return "data-table: " + name + "\n{\n" + fields + "\n}\n";
}

class DatabaseOperations : public testing::Test {
 protected:
  // The closing brace follows `body` directly, so the body should end its last line itself, as the
  // text from `Table` does. Returns what `dir.write` gives, which `create` uses as the
  // descriptor's path.
  std::string describe(const std::string& body, const std::string& name = "schema.dsc") {
    return dir.write(name, "$control: 1\ndescriptor:\n{\n" + body + "}\n$$\n");
  }
  void create(const std::string& body, QdbOpenFlags flags = {}) {
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_EQ(db.create(path.c_str(), describe(body).c_str(), flags), kOk) << state.text();
  }

  FieldId id(const char* name) { return QDBN_field_id(gsv, db.get(), name); }

  void set(const char* field, RecNo record, const std::string& text) {
    ASSERT_EQ(QDBN_set_text(gsv, db.get(), field, record, text.c_str()), kOk) << state.text();
  }
  // Writes from record 0 upwards; existing records beyond the list keep their values.
  void fill(const char* field, const std::vector<std::string>& texts) {
    for (std::size_t record = 0; record < texts.size(); ++record) {
      set(field, static_cast<RecNo>(record), texts[record]);
    }
  }
  std::string get(const char* field, RecNo record = 0) {
    std::array<char, 512> text{};
    return QDBN_get_text(gsv, db.get(), field, record, text.data(), text.size()) == kOk ? text.data() : "!";
  }
  std::vector<std::string> column(const char* field) {
    std::vector<std::string> texts;
    for (RecNo record = 0; record < QDBN_count(gsv, db.get(), field); ++record) {
      texts.push_back(get(field, record));
    }
    return texts;
  }

  /// A '1' or a '0' for each record from `first` on; "!" for a failure.
  std::string select(const char* field, TopicOp op, const std::string& operand, RecNo first = 0) {
    const std::int32_t count = QDBN_count(gsv, db.get(), field) - first;
    // Starting from 0x55 makes bits that the call fails to set or clear show as a pattern in the
    // marks.
    std::vector<std::uint8_t> bits(BitArrayBytes(count), 0x55);
    std::array<std::uint8_t, 1024> work{};
    if (QDBF_select(gsv, db.get(), id(field), first, kQdbLastRecord, op, operand.c_str(), bits.data(), work) != kOk) {
      return "!";
    }
    std::string marks;
    for (std::int32_t i = 0; i < count; ++i) {
      marks += BitTest(bits.data(), i) ? '1' : '0';
    }
    return marks;
  }

  // Order matters: `gsv`, `path` and `db` are built from members above them, and destruction runs
  // backwards, so `db` goes before the state and the directory it uses.
  TempDir dir;
  TestState state;
  GlobalState* gsv = state.gsv();
  std::string path = dir / "base.ddd";
  ScopedQdb db{gsv};
};

}  // namespace zum::test
