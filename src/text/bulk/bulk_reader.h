// Bulk files, which carry many documents to add or to delete:
//
//     # A comment.
//     ZumPtlKey: letters/1.txt
//     TITLE: "A value may be quoted, and may hold escapes\t"
//     <<EOD>>
//
// A line that is not "name: value" is reported and passed over.
#pragma once

#include <string>
#include <vector>

#include "core/language/character_map.h"
#include "core/streams/stream.h"
#include "storage/database/types.h"

namespace zum {

struct MetaLine {
  std::string name;
  std::string value;  ///< Decoded, and in the internal character set.
};

/// What the values of a delete file are.
enum class DeleteBy : std::uint8_t { kUndecided, kKey, kDocId };

/// The state of reading one file. The caller sets the first three members.
struct MetaReader {
  const char* source = "";  ///< The file's name, for messages.
  CMap* charmap = nullptr;  ///< Of the file; null for the internal character set.
  RecNo row = 0;            ///< Where `MetaWriteRecord` puts the record.

  std::int32_t position = 0;    ///< The file offset after the last line read.
  std::vector<MetaLine> lines;  ///< Of the current record or batch, in file order.
  int key_count = 0;            ///< The "ZumPtlKey" lines of a record; all the lines of a batch.
  std::string key;              ///< The value of a record's last "ZumPtlKey" line.
  DeleteBy delete_by = DeleteBy::kUndecided;
  std::vector<std::string> unknown_names;  ///< Those that have been reported.
};

// `stream` gives the file's lines. Both routines first drop the lines that they read before, and give `kFailed` when
// the file cannot be read to its end.

/// Reads up to the next "<<EOD>>". `kEnd` when the file ends first, whatever lines there were.
[[nodiscard]] StatusCode MetaReadAddRecord(GlobalState* gsv, Dstr* stream, MetaReader* reader);

/// Reads `count` lines named "ZumPtlKey" or "_ZumDocId", passing over the others; with `kEnd`, as many as there were.
/// A file that has both kinds is refused.
[[nodiscard]] StatusCode MetaReadDeleteBatch(GlobalState* gsv, Dstr* stream, MetaReader* reader, int count);

/// Drops the current record or batch.
void MetaReset(MetaReader* reader);

}  // namespace zum
