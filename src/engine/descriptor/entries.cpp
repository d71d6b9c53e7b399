// Reading the partitions of a descriptor, and numbering their documents.
#include <algorithm>
#include <iterator>
#include <map>

#include "engine/descriptor/writer_state.h"
#include "engine/partition/partition.h"
#include "messages/partition_descriptor_progress.h"
#include "messages/partition_descriptors.h"
#include "storage/database/fields.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

using enum MessageLevel;

/// The last id of each run, by its first.
using IdRanges = std::map<std::uint32_t, std::uint32_t>;

/// Finds the runs of a table that does not list them, as after a merge.
StatusCode ScanIds(GlobalState* gsv, PrtiEntry* entry) {
  // An id column with fewer rows than the table has documents leaves `numbered` short of the
  // count, so a table with some ids is then refused below as partly numbered.
  const RecNo rows = std::min<RecNo>(entry->count, QDBF_count(gsv, entry->ddd.get(), entry->id_field));
  DocIdRuns& runs = entry->runs;
  std::uint32_t numbered = 0;
  for (RecNo row = 0; row < rows; ++row) {
    std::uint32_t id = 0;
    ZUM_TRY(QDBF_get_int(gsv, entry->ddd.get(), entry->id_field, row, &id));
    if (id == 0) continue;
    ++numbered;
    // A run goes on only while each id is one more than the id before it. Ids 5, 6, 7, 20 in row
    // order give a run of three from 5 and a run of one from 20. Rows are not sorted first, so 7,
    // 6, 5 would give three runs.
    if (runs.empty() || runs.back().first + runs.back().count != id) runs.push_back({.first = id});
    ++runs.back().count;
  }
  if (numbered == 0) return kOk;
  if (numbered != entry->count) return ReportFailure(gsv, msg::kPddPartlyNumbered, entry->path);
  return DocIdRunsWrite(gsv, entry->ddd.get(), kDocIdRunsField, 0, runs);
}

StatusCode ClaimRuns(const PrtiWriter& writer, const PrtiEntry& entry, IdRanges* in_use) {
  writer.tell(kVerbose, msg::kPddNumbersOf, entry.ddd_path);
  for (const DocIdRun& run : entry.runs) {
    if (run.count == 0) continue;
    const std::uint32_t last = run.first + run.count - 1;
    writer.tell(kVerbose, msg::kPddRun, run.first, last);
    const auto after = in_use->upper_bound(last);
    // The runs taken in so far do not overlap, so of those that start at or before `last`, the
    // latest also reaches furthest, and testing that one is enough. With 10 to 19 in use, a run of
    // 15 to 24 is refused since 19 >= 15, while 20 to 24 is accepted. Runs of the same partition
    // are held against each other too.
    if (after != in_use->begin() && std::prev(after)->second >= run.first) {
      return ReportFailure(writer.gsv, msg::kPddNumbersOverlap, entry.path);
    }
    in_use->emplace(run.first, last);
  }
  return kOk;
}

// Needs a count above zero, or the reported range would end before it starts; `PrtiNumber` passes
// over empty entries. The list of runs and the id column are written from the same `first`, so
// that both tell the same ids.
StatusCode NumberFrom(const PrtiWriter& writer, PrtiEntry* entry, std::uint32_t first) {
  GlobalState* gsv = writer.gsv;
  QdbHandle* ddd = entry->ddd.get();
  writer.tell(kInfo, msg::kPddNumbered, entry->ddd_path, first, first + entry->count - 1);
  entry->runs = {{.first = first, .count = entry->count}};
  ZUM_TRY(DocIdRunsWrite(gsv, ddd, kDocIdRunsField, 0, entry->runs));
  for (std::uint16_t row = 0; row < entry->count; ++row) {
    ZUM_TRY(QDBF_set_int(gsv, ddd, entry->id_field, row, static_cast<std::int32_t>(first + row)));
  }
  return DddPartDescWrite(gsv, ddd);
}

}  // namespace

PrtiEntry::PrtiEntry(GlobalState* gsv, std::string_view partition_path, RecNo existing_row)
    : name(IO_stem(partition_path)), path(partition_path), ddd(gsv), row(existing_row) {}

StatusCode PrtiReadPartition(const PrtiWriter& writer, PrtiEntry* entry) {
  GlobalState* gsv = writer.gsv;
  ZUM_TRY(PathBeside(gsv, writer.path, entry->path, &entry->ddd_path));
  ZUM_TRY(IO_set_extension(gsv, &entry->ddd_path, kDddExtension, OldExtension::kReplace));
  ZUM_TRY(entry->ddd.open(entry->ddd_path.c_str(), QdbOpenFlag::kWriteOnDemand));
  ZUM_TRY(DlstDocCount(gsv, entry->ddd.get(), &entry->count));
  ZUM_TRY(DocIdRunsRead(gsv, entry->ddd.get(), kDocIdRunsField, 0, &entry->runs));
  entry->id_field = QDBN_find_field(gsv, entry->ddd.get(), kDocIdField);
  // The scan needs the count read above, and is left out where the runs are already listed or
  // there is no id column.
  return entry->runs.empty() && entry->id_field >= 0 ? ScanIds(gsv, entry) : kOk;
}

// All existing ids are gathered before any new one is given, because an entry late in the list may
// hold the highest.
StatusCode PrtiNumber(PrtiWriter* writer) {
  writer->tell(kVerbose, msg::kPddGatheringNumbers);
  IdRanges in_use;
  for (const PrtiEntry& entry : writer->entries) {
    if (entry.id_field >= 0 && !entry.runs.empty()) ZUM_TRY(ClaimRuns(*writer, entry, &in_use));
  }

  writer->tell(kInfo, msg::kPddNumbering);
  // The map is ordered by first id and its runs are disjoint, so its last run holds the highest id
  // in use. With a base of 100 and runs 1 to 50 and 200 to 249, `top` is 249; a partition of 30
  // documents then gets 250 to 279, and the next one starts at 280.
  std::uint32_t top = std::max(writer->request.numbering_base, in_use.empty() ? 0 : in_use.rbegin()->second);
  for (PrtiEntry& entry : writer->entries) {
    if (entry.id_field < 0 || !entry.runs.empty() || entry.count == 0) continue;
    ZUM_TRY(NumberFrom(*writer, &entry, top + 1));
    top += entry.count;
  }
  return kOk;
}

}  // namespace zum
