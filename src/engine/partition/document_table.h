// The columns of a partition's document table that the engine itself keeps.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/base/status.h"
#include "core/runtime/heap_ptr.h"
#include "storage/database/types.h"
#include "text/documents/document_table.h"

namespace zum {

/// Tells who may see a document, and whether it has been deleted.
inline constexpr char kSecurityField[] = "_SECURITY";

/// In `kSecurityField`.
inline constexpr std::uint32_t kDeletedBit = 0x80000000;

/// In a table without `kSecurityField`, anything but "0" here marks a deleted document.
inline constexpr char kDeleteField[] = "_DELETE";
inline constexpr char kIndexDateField[] = "_INDEX_DATE";

// These have one value, in row 0.
inline constexpr char kDocIdRunsField[] = "_DOCIDX";
inline constexpr char kPartDescField[] = "_PARTDESC";
inline constexpr char kDddStampField[] = "_DDDSTAMP";

/// Consecutive documents of a partition that have consecutive primary ids.
struct DocIdRun {
  friend bool operator==(DocIdRun, DocIdRun) = default;

  std::uint32_t first = 0;
  std::uint32_t count = 0;
};
using DocIdRuns = std::vector<DocIdRun>;

// On disk, little-endian: u32 first and u32 count of each run, and then a u32 0. An empty value has no runs.
[[nodiscard]] StatusCode DocIdRunsRead(GlobalState* gsv, QdbHandle* table, const char* field, RecNo row,
                                       DocIdRuns* out);
[[nodiscard]] StatusCode DocIdRunsWrite(GlobalState* gsv, QdbHandle* table, const char* field, RecNo row,
                                        std::span<const DocIdRun> runs);

/// Whether the values that the engine reads from the table agree with what the table itself holds, as its raw `runs`
/// show them (without collection bits). A table that fails is damaged: `kFailed`, with a database message, or the
/// column of the first disagreement in `*why`.
///
/// `DddCheckShape` reads no row, and costs nothing to speak of at an open: the runs number the `count` documents, and
/// the key index has a place for each key. `DddCheckRows` reads every row: each document's `_DOCID` is the id that the
/// runs give it, and the key index orders every document's key, which can be read.
[[nodiscard]] StatusCode DddCheckShape(GlobalState* gsv, QdbHandle* ddd, std::uint16_t count,
                                       std::span<const DocIdRun> runs, const char** why);
[[nodiscard]] StatusCode DddCheckRows(GlobalState* gsv, QdbHandle* ddd, std::uint16_t count,
                                      std::span<const DocIdRun> runs, const char** why);

/// What a search hands out of the document at `row`, whose primary id the raw runs give as `id`: its `_DOCID` is that
/// id, and its key can be read and is found through the key index.
[[nodiscard]] StatusCode DddCheckRow(GlobalState* gsv, QdbHandle* ddd, RecNo row, std::uint32_t id, const char** why);

/// Both checks of a table as it stands, with E2-0119 reported when it fails.
[[nodiscard]] StatusCode DddVerify(GlobalState* gsv, QdbHandle* ddd);

/// Notes in the table which program wrote it, and when.
[[nodiscard]] StatusCode DddPartDescWrite(GlobalState* gsv, QdbHandle* ddd);

// The stamp that ties a word index to this table.
[[nodiscard]] StatusCode DddStampSet(GlobalState* gsv, QdbHandle* ddd, std::uint32_t stamp);
[[nodiscard]] StatusCode DddStampGet(GlobalState* gsv, QdbHandle* ddd, std::uint32_t* out);

/// A bit for each of the first `count` documents, or for all with 0, set for those that are deleted: count / 8 + 1
/// bytes of the root heap. Empty after a failure, and for a table that cannot mark a document as deleted.
[[nodiscard]] StatusCode DddDeletedBitmap(GlobalState* gsv, QdbHandle* ddd, std::uint16_t count,
                                          HeapPtr<std::uint8_t>* out);

}  // namespace zum
