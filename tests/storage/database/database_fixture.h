/*
 * Builds descriptor text from short strings, creates a database from it in a temporary directory,
 * and reads or writes its fields by name. Create and Reopen throw when they fail, while the
 * readers turn a failure into the text "failed", so a comparison in a test shows it. Messages of
 * the instance gather in the shared state until a test takes or clears them.
 */
#pragma once

#include <string>

#include <gmock/gmock.h>

#include "messages/database.h"
#include "messages/database_fields.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/registry.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

namespace zum::test {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using namespace std::string_literals;

/// A table of a descriptor. In `lines`, as in the options of `Descriptor`, ';' ends a line.
inline std::string Table(const std::string& name, const std::string& lines, const std::string& options = "") {
  // Table("t", "fixwidth: a 8 text", "/offset = 4") gives the lines "data-table: t", "/offset =
  // 4", "{", "fixwidth: a 8 text" and "}". Options belong before the brace.
  return "data-table: " + name + ";" + options + ";{;" + lines + ";};";
}

inline std::string Descriptor(const std::string& tables, const std::string& options = "") {
  std::string text = "$control: 1;descriptor:;" + options + ";{;" + tables + ";};$$;";
  // Replaces semicolons everywhere, so no name or value in a descriptor can contain one.
  std::replace(text.begin(), text.end(), ';', '\n');
  return text;
}

inline const std::string kUnpacked = "/packed = no;";

/// An instance, a directory and one database, "data.db", described by "layout.dsc".
class DatabaseFixture : public testing::Test {
 protected:
  StatusCode TryCreate(const std::string& tables, const std::string& options = "", QdbOpenFlags flags = {}) {
    db.close();
    // The layout is rewritten under the same path, so a descriptor kept from an earlier call has
    // to go first. The purge follows the close because an open database still uses its schema.
    QDB_registry_purge(gsv);
    return db.create(path.c_str(), dir.write("layout.dsc", Descriptor(tables, options)).c_str(), flags);
  }
  void Create(const std::string& tables, const std::string& options = "", QdbOpenFlags flags = {}) {
    // A fatal assertion would leave just this helper and let the test go on; an exception ends the
    // test body.
    if (TryCreate(tables, options, flags) != kOk) throw std::runtime_error(state.text());
  }
  void Reopen(QdbOpenFlags flags = {}) {
    if (db.close() != kOk || db.open(path.c_str(), flags) != kOk) throw std::runtime_error(state.text());
  }

  FieldId Id(const char* name) { return QDBN_field_id(gsv, db.get(), name); }
  StatusCode Write(const char* field, RecNo record, const std::string& bytes) {
    return QDBN_write(gsv, db.get(), field, record, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  }
  StatusCode Set(const char* field, RecNo record, const std::string& text) {
    return QDBN_set_text(gsv, db.get(), field, record, text.c_str());
  }
  std::string Bytes(const char* field, RecNo record) {
    char* value = nullptr;
    std::int32_t length = 0;
    if (QDBF_read_alloc(gsv, db.get(), Id(field), record, &value, &length) != kOk) return "failed";
    // Copies by length, so NUL bytes inside or at the end of the value survive.
    const std::string bytes(value, value + length);
    QDBF_free_value(gsv, value);
    return bytes;
  }
  std::string Text(const char* field, RecNo record, std::int32_t size = 256, QdbTextOptions options = {}) {
    std::vector<char> text(size, '?');
    // The result ends at the first NUL, unlike that of Bytes.
    return QDBN_get_text(gsv, db.get(), field, record, text.data(), size, options) == kOk ? text.data() : "failed";
  }
  /// The texts of all records, each followed by a blank.
  std::string Column(const char* field) {
    std::string all;
    for (RecNo record = 0; record < QDBN_count(gsv, db.get(), field); ++record)
      all += Text(field, record) + " ";
    return all;
  }

  // Members are destroyed in reverse order: the database closes before its instance ends, and the
  // directory goes last.
  TempDir dir;
  TestState state{{.max_open_files = 8, .cache_blocks = 512}};
  GlobalState* gsv = state.gsv();
  std::string path = dir / "data.db";
  ScopedQdb db{gsv};
};

}  // namespace zum::test
