#pragma once

#include <cstdint>
#include <string>

#include "collection/record/collection.h"
#include "engine/partition/partition.h"
#include "storage/database/database.h"

namespace zum {

/// A partition in the making. The caller writes a row of its document table for each document, between
/// `AddPartitionOpen` and `AddPartitionFinish`. No search sees it until a descriptor lists it.
class NewPartition {
 public:
  NewPartition(GlobalState* gsv, CollectionHandle* collection, std::uint32_t number);

  [[nodiscard]] StatusCode AddPartitionOpen(std::size_t expected_documents);
  /// Indexes the documents, closes the tables, and checks that they open again.
  [[nodiscard]] StatusCode AddPartitionFinish();
  /// In its place, when there are no documents after all.
  void discard() { QDB_delete(gsv_, ddd_.release()); }
  /// Removes what has been written of the partition, reports that it cannot be built, and returns `kFailed`.
  StatusCode fail();

  QdbHandle* ddd() const { return ddd_.get(); }

 private:
  StatusCode create_table(const char* extension, std::size_t documents, ScopedQdb* table);
  StatusCode index_words(std::uint16_t documents);
  StatusCode index_topics(std::uint16_t documents);
  StatusCode pack() const;

  GlobalState* gsv_;
  CollectionHandle* collection_;
  std::uint32_t number_;
  std::uint32_t start_tick_;
  std::string path_;
  ScopedQdb ddd_;
  ScopedQdb did_;
  bool separate_files_ = false;
};

/// Removes every file of the partition `number`, which no descriptor may list.
void DiscardPartitionFiles(GlobalState* gsv, const CollectionHandle* collection, std::uint32_t number);

}  // namespace zum
