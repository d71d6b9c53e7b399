/*
 * Makes a word list from plain strings: it writes a descriptor with the given columns, creates the
 * table from it and stores the rows cell by cell. A failed ASSERT leaves only this function, and
 * the calling test runs on unless it checks for that.
 */
#include "support/word_lists.h"

#include <gtest/gtest.h>

#include "storage/database/database.h"
#include "storage/database/fields.h"

namespace zum::test {

/// What every record's THDSTAMP holds.
constexpr std::int32_t kListStamp = 0x7123 << 5;

void WriteWordList(GlobalState* gsv, const TempDir& dir, const std::string& name,
                   const std::vector<const char*>& columns, const std::vector<std::vector<std::string>>& records) {
  // Opens two braces, which are closed below once the columns are in.
  std::string descriptor = "$control: 1\ndescriptor:\n{\ndata-table: tab\n{\nfixwidth: THDSTAMP 4 unsigned-integer\n";
  for (const char* column : columns)
    descriptor += std::string("varwidth: ") + column + " dat\n";
  const std::string descriptor_path = dir.write(name + "-layout", descriptor + "}\n}\n$$\n");
  ScopedQdb db(gsv);
  ASSERT_EQ(db.create((dir / name).c_str(), descriptor_path.c_str()), kOk) << name;
  RecNo record = 0;
  for (const auto& values : records) {
    ASSERT_EQ(QDBN_set_int(gsv, db.get(), "THDSTAMP", record, kListStamp), kOk);
    // A row may have fewer values than there are columns, but not more, as the index is used for
    // both.
    for (std::size_t i = 0; i < values.size(); ++i) {
      const auto length = static_cast<std::int32_t>(values[i].size());
      ASSERT_EQ(QDBN_write(gsv, db.get(), columns[i], record, values[i].data(), length), kOk) << name;
    }
    ++record;
  }
  ASSERT_EQ(db.close(), kOk);
}

}  // namespace zum::test
