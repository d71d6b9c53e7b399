// What the record database needs of compound documents. Start-up sets `GlobalState::compound_services`; while that is
// null, a compound field can be neither declared nor read.
#pragma once

#include <cstdint>

#include "storage/config/schema.h"
#include "storage/database/fields.h"
#include "storage/streams/file_stream.h"

namespace zum {

struct CompElement;

/// How a compound stream reaches the fields of its document, by name.
struct CompAccessor {
  void* list = nullptr;  ///< The document list or the database; only the routines below know which.
  std::int32_t key = 0;  ///< The document's entry or record in it.
  int depth = 0;         ///< How many compound fields this one is a part of.

  /// Of kind `QdbStorageKind::kNone` when there is no such field, which is reported if `report_missing` says so.
  QdbType (*field_type)(GlobalState* gsv, const CompAccessor& document, const char* field,
                        bool report_missing) = nullptr;
  /// The file that holds the content of a dispatch field.
  StatusCode (*file_name)(GlobalState* gsv, const CompAccessor& document, const char* field, char* buffer,
                          std::int32_t length) = nullptr;
  StatusCode (*text)(GlobalState* gsv, const CompAccessor& document, const char* field, char* buffer,
                     std::int32_t length, QdbTextOptions options) = nullptr;
  StatusCode (*stream)(GlobalState* gsv, const CompAccessor& document, const char* field, DstrFileMode mode,
                       Dstr** out) = nullptr;
};

struct CompoundServices {
  /// The rows of a description's block.
  CdbSchema keywords;
  /// `CompParse`, for a block that has been checked against `keywords` and stands in the file `path`.
  StatusCode (*parse)(GlobalState* gsv, const CdbEntry* block, CompElement** out, const char* path) = nullptr;
  /// `CompFree`.
  void (*free)(GlobalState* gsv, CompElement** elements) = nullptr;
  /// `DstrComNew`, over elements that the stream borrows.
  StatusCode (*new_stream)(GlobalState* gsv, Dstr** out, CompElement* elements, const CompAccessor& accessor) = nullptr;
};

}  // namespace zum
