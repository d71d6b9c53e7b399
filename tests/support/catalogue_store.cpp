/*
 * Builds a message database in memory from the catalogue's sources and offers it through a table
 * of functions. The first Open reads the catalogue into a map keyed by field and record number,
 * and later ones share it. Read looks a record up there.
 */
#include "support/catalogue_store.h"

#include <map>
#include <string>
#include <utility>

#include "catalogue/catalogue.h"

namespace zum::test {
namespace {

constexpr std::uint32_t kCodesInGroup = 64;

using Records = std::map<std::pair<std::string, std::uint32_t>, std::string>;

// A group numbered 1 in its prefix gets heading 2 and base 128, and an entry whose code ends in
// the six bits of 5 is stored at 133. Record 0 names the facility.
Records ReadCatalogue() {
  Records records;
  for (const catalogue::Group& group : catalogue::Read(ZUM_MESSAGES_DIR)) {
    const std::string field = group.prefix.substr(0, 2);
    const std::uint32_t heading = std::stoi(group.prefix.substr(3)) + 1;
    const std::uint32_t base = heading * kCodesInGroup;
    records[{field, 0}] = "Facility " + field;
    records[{field, heading}] = group.title + '\0' + std::to_string(base);
    for (const catalogue::Entry& entry : group.entries) {
      records[{field, base + (entry.code & (kCodesInGroup - 1))}] = entry.text;
    }
  }
  return records;
}

MessageDatabase* Open(GlobalState* /*gsv*/, const char* /*name*/) {
  static const Records records = ReadCatalogue();
  return reinterpret_cast<MessageDatabase*>(const_cast<Records*>(&records));
}

// A longer text is cut to the size of `out`. `copy` adds no NUL, and bytes past a shorter text
// keep their value.
StatusCode Read(GlobalState* /*gsv*/, MessageDatabase* database, const char* field, std::uint32_t record,
                std::span<char> out) {
  const auto* records = reinterpret_cast<const Records*>(database);
  const auto found = records->find({field, record});
  if (found == records->end()) return kFailed;
  found->second.copy(out.data(), out.size());
  return kOk;
}

// Closing does nothing, since the map lasts as long as the process.
constexpr MessageStore kStore = {.open = Open, .close = [](GlobalState*, MessageDatabase*) {}, .read = Read};

}  // namespace

const MessageStore* CatalogueStore() { return &kStore; }

}  // namespace zum::test
