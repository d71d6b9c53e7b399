// What indexing reads and writes in the document table.
#pragma once

#include <cstdint>
#include <string>

#include "core/streams/token.h"
#include "engine/indexing/index_build.h"
#include "storage/database/types.h"

namespace zum {

/// A column that the table lacks is passed over. Any column may have fewer rows than there are documents.
class DocumentValues {
 public:
  DocumentValues(GlobalState* gsv, QdbHandle* ddd);

  [[nodiscard]] StatusCode is_deleted(RecNo row, bool* out) const;
  [[nodiscard]] StatusCode mark_deleted(RecNo row) const;

  [[nodiscard]] StatusCode copy_from_gateway(const FwiJob& job, RecNo row) const;
  /// Stores a value that the document's stream has given. A text longer than its field holds is cut to fit; other
  /// bytes that do not fit leave the document marked as deleted, and the answer is `kLeftOut`.
  [[nodiscard]] StatusCode store(RecNo row, const DstrFieldValue& value);
  static constexpr StatusCode kLeftOut = 2;
  /// Notes the present time, unless the document has a date of indexing or its stream gave one.
  [[nodiscard]] StatusCode date(RecNo row) const;

  /// Gives every column a value for each document, and leaves the primary ids to be given.
  [[nodiscard]] StatusCode complete(std::int32_t documents) const;

 private:
  StatusCode number(FieldId field, RecNo row, std::uint32_t* out) const;
  StatusCode set_number(FieldId field, RecNo row, std::uint32_t value) const;
  StatusCode store_text(FieldId field, RecNo row, const char* text) const;
  /// The document's key, by which a message names it.
  std::string key_of(RecNo row) const;

  GlobalState* gsv_;
  QdbHandle* ddd_;
  FieldId security_;
  FieldId index_date_;
  RecNo dated_by_stream_ = -1;
};

}  // namespace zum
