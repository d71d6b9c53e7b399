// What the steps of `PrtiRun` share.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "core/runtime/message.h"
#include "engine/descriptor/descriptor_writer.h"
#include "engine/partition/document_table.h"
#include "storage/database/database.h"
#include "storage/paths/path_buffer.h"

namespace zum {

/// A partition of the descriptor.
struct PrtiEntry {
  static constexpr RecNo kAdded = -1;

  PrtiEntry(GlobalState* gsv, std::string_view partition_path, RecNo existing_row);

  std::string name;
  std::string path;  ///< As the descriptor stores it.
  PathBuffer ddd_path;
  ScopedQdb ddd;
  FieldId id_field = kNoField;
  std::uint16_t count = 0;
  DocIdRuns runs;
  RecNo row;
};

struct PrtiWriter {
  PrtiWriter(GlobalState* state, const PrtiRequest& work) : gsv(state), request(work), descriptor(state) {}

  /// Reports progress, if the request asks for that.
  template <char... Kinds, typename... Args>
  void tell(MessageLevel level, Message<Kinds...> message, const Args&... args) const {
    if (request.verbose) MSG_report(gsv, level, message, args...);
  }

  /// The style's file, as a table beside the descriptor names it.
  std::string style_file(std::string_view extension) const { return style_base + '.' + std::string(extension); }

  GlobalState* gsv;
  const PrtiRequest& request;
  PathBuffer path;
  std::string style_base;
  ScopedQdb descriptor;
  std::list<PrtiEntry> entries;
  std::vector<RecNo> removed_rows;  ///< Left alone until all partitions are known to be in order.
};

/// Opens the entry's document table, and learns its count and its runs.
[[nodiscard]] StatusCode PrtiReadPartition(const PrtiWriter& writer, PrtiEntry* entry);

/// Gives primary ids to the documents of the entries that have none.
[[nodiscard]] StatusCode PrtiNumber(PrtiWriter* writer);

/// Blanks the removed rows, and appends one for each added entry.
[[nodiscard]] StatusCode PrtiWriteRows(const PrtiWriter& writer, std::uint32_t revision);

[[nodiscard]] StatusCode PrtiWords(const PrtiWriter& writer);
[[nodiscard]] StatusCode PrtiChoices(const PrtiWriter& writer);

/// Writes the layout of a choices list, with an indexed column for each field.
[[nodiscard]] StatusCode PrtiChoicesDescriptor(GlobalState* gsv, const char* path, std::span<const char* const> fields);

}  // namespace zum
