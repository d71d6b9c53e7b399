// Builds the word index of a partition from the documents that its document table lists.
#pragma once

#include <cstdint>

#include "core/base/function_ref.h"
#include "core/base/status.h"
#include "engine/partition/owner.h"

namespace zum {

struct FwiBuilder;
struct QdbHandle;

/// Gives `store` each value that the collection's gateway has for a column of the document `key`.
using GatewayValueReader = StatusCode (*)(GlobalState* gsv, CollectionHandle* collection, const char* key,
                                          FunctionRef<StatusCode(const char* column, const char* text)> store);

/// Each table is given open, and stays the caller's, or else by its path.
struct FwiJob {
  CollectionHandle* collection = nullptr;
  const char* ddd_path = nullptr;
  QdbHandle* ddd = nullptr;
  const char* did_path = nullptr;  ///< Created from the "did" descriptor beside the document table's.
  QdbHandle* did = nullptr;
  std::int32_t list_size_limit = 0;             ///< In bytes; 0 is `kFwLongestList`. A word keeps what fits.
  std::uint32_t occurrences_per_pass = 0;       ///< 0 is 200000. A document with more is skipped.
  const char* temporary_directory = nullptr;    ///< By default that of the word index.
  FwiBuilder* builder = nullptr;                ///< Made on demand, and kept after a successful build for the next.
  const char* descriptor = nullptr;             ///< Of temporary indexes; by default that of the word index.
  ProgressNotice progress = nullptr;            ///< Hears of 20 to 99 percent.
  GatewayValueReader gateway_values = nullptr;  ///< Null when the gateway has no fields to copy into the table.
  /// Raised by every document that a build leaves out, marked as deleted, for a value that its field cannot hold.
  std::uint32_t documents_left_out = 0;
};

/// Fails when the job has a builder already.
[[nodiscard]] StatusCode FwiNew(GlobalState* gsv, FwiJob* job);
/// A job without a builder is ignored.
StatusCode FwiFree(GlobalState* gsv, FwiJob* job);

/// Also stores the field values that the documents' streams give, and marks the documents that cannot be read as
/// deleted. The document lists must have been started. A failure frees the builder and deletes the indexes made here.
[[nodiscard]] StatusCode FwiBuild(GlobalState* gsv, FwiJob* job);

}  // namespace zum
