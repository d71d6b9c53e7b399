// A partition is one unit of indexed documents: a document table, a word index and up to two topic indexes.
#pragma once

#include <cstdint>
#include <span>

#include "core/base/flags.h"
#include "core/base/status.h"
#include "core/containers/hash_table.h"
#include "core/doclist/doc_id.h"
#include "text/documents/document_table.h"

namespace zum {

struct CollectionHandle;
struct GlobalState;
struct QdbHandle;

/// The column of a document table that tells who may see a document, and whether it has been deleted.
inline constexpr char kSecurityField[] = "_SECURITY";

/// In `kSecurityField`.
inline constexpr std::uint32_t kDeletedBit = 0x80000000;

using PartitionNumber = std::uint16_t;

/// Consecutive documents of a partition that have consecutive primary ids.
struct DocIdRun {
  std::uint32_t first = 0;
  std::uint32_t count = 0;
};

/// How much of a partition a caller needs to be open.
enum class PrtNeed : std::uint8_t {
  kNothing = 0,
  kDocumentTable = 2,  ///< With the runs.
  kCount = 3,
  kCountAndRuns = 4,
  kEverything = 8,
};

/// `key` is the path, without an extension.
struct Partition : HashEntry {
  const char* path() const { return key; }

  DocId base = 0;            ///< Of its document 0.
  std::span<DocIdRun> runs;  ///< In the order of the documents; empty until loaded.
  CollectionHandle* collection = nullptr;
  const char* name = nullptr;
  QdbHandle* ddd = nullptr;
  QdbHandle* did = nullptr;
  QdbHandle* sid = nullptr;
  QdbHandle* uid = nullptr;
  PartitionNumber number = 0;
  std::uint16_t document_count = 0;
  std::uint32_t order_key = 0;
  std::uint32_t sequence = 0;
};

/// Whether the partition's merge marker file exists.
bool PrtIsBeingMerged(GlobalState* gsv, const Partition* partition);

}  // namespace zum
