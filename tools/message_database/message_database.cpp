// zum-message-database CATALOGUE INSTALLATION: writes zum10.rsd, whose layout zum10.msd describes.

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "core/base/message_state.h"
#include "storage/database/database.h"
#include "storage/database/fields.h"
#include "storage/database/registry.h"
#include "storage/files/finder.h"
#include "tool_support/tool_support.h"

namespace zum {
namespace {

constexpr std::size_t kGroupRecords = 64;  // The titles take the first such run.
// One less than the array, which leaves room for the terminating null.
constexpr std::size_t kLongestHeading = sizeof MessageText::group_title - 1;

using Records = std::vector<std::string>;
using Fields = std::map<std::string, Records>;

// Makes one field per facility. Record 0 holds its title, record group + 1 the heading of a group,
// and each group then gets a run of 64 texts. If E0-14 is the first group of E0, its run starts at
// 64, its heading is record 15 and the text of E0-1402 is record 66.
Fields LayOut(const std::vector<catalogue::Group>& groups) {
  Fields fields;
  for (const catalogue::Group& group : groups) {
    const std::size_t dash = group.prefix.find('-');
    const std::string name = group.prefix.substr(0, dash);
    // Only the first group of a facility creates the run of titles; later ones find it and append.
    Records& records = fields.try_emplace(name, kGroupRecords).first->second;
    records[0] = "Facility " + name;

    const std::size_t base = records.size();
    // The heading carries the start of the run behind a null, so a reader gets from the title to
    // the texts.
    const std::string heading = group.title + '\0' + std::to_string(base);
    if (heading.size() > kLongestHeading) throw std::runtime_error("the title of " + group.prefix + " is too long");
    records[std::stoul(group.prefix.substr(dash + 1)) + 1] = heading;

    records.resize(base + kGroupRecords);
    // The code is made unsigned before the remainder is taken, since E codes are negative and
    // would give a negative index: 33666 % 64 is 2.
    for (const catalogue::Entry& entry : group.entries)
      records[base + static_cast<std::uint16_t>(entry.code) % kGroupRecords] = entry.text;
  }
  return fields;
}

using tool::Require;

void WriteField(GlobalState* gsv, QdbHandle* db, const std::string& name, const Records& records) {
  const FieldId field = QDBN_find_field(gsv, db, name.c_str());
  if (field < 0) throw std::runtime_error("zum10.msd has no field for the facility " + name);
  RecNo record = 0;
  for (const std::string& text : records) {
    // Empty records are written too, with length 0, so that the record numbers stay those of
    // LayOut. Other lengths include the terminating null and go by size(), not by the first null,
    // which keeps a heading whole.
    const auto length = static_cast<std::int32_t>(text.empty() ? 0 : text.size() + 1);
    Require(QDBF_write(gsv, db, field, record++, text.c_str(), length), "write the texts of " + name);
  }
}

// Starts no more than the record database needs, so that no start-up option in the environment changes the build.
void Write(const Fields& fields, const std::string& installation) {
  // Declared before the database handle, so that it is destroyed after it.
  const tool::Instance instance;
  GlobalState* gsv = instance.gsv();
  Require(QDB_registry_init(gsv), "start the record database");
  Require(IO_find_dirs(gsv, nullptr, nullptr, installation.c_str()), "search " + installation);

  const std::string draft = installation + "/zum10.new";
  ScopedQdb db(gsv);
  Require(db.create(draft.c_str(), "msd"), "create " + draft);
  for (const auto& [name, records] : fields)
    WriteField(gsv, db.get(), name, records);
  // Closing is checked before the rename, so an earlier zum10.rsd is replaced only by a finished
  // file.
  Require(db.close(), "finish " + draft);
  std::filesystem::rename(draft, installation + "/zum10.rsd");
}

}  // namespace
}  // namespace zum

int main(int argc, char** argv) {
  return zum::tool::Main(argc, argv, "zum-message-database", "CATALOGUE INSTALLATION", 2, [](char** arguments) {
    zum::Write(zum::LayOut(zum::catalogue::Read(arguments[0])), arguments[1]);
  });
}
