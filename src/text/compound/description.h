// Descriptions of compound documents, which list the parts that a document is strung together from:
//
//     $control: 1
//     dft:
//     {
//       fill: no
//       constant: "Title: "
//       field: TITLE
//         /zone = heading
//       field: DOC
//         /row = 3
//         /filter = "zone -html"
//     }
#pragma once

#include <cstdint>

#include "core/base/status.h"
#include "storage/config/schema.h"

namespace zum {

/// The value of `kTokenPosition`. Rows and columns count from 0.
struct CompPosition {
  std::int32_t row = 0;
  std::int32_t column = 0;
  std::int32_t row_delta = 0;
  std::int32_t column_delta = 0;
  bool set = false;  ///< The description gives at least one of them.
};

enum class CompAlignment : std::uint8_t { kLeft = 0, kRight = 1, kCenter = 2, kEven = 3 };

/// The value of `kTokenLayout`.
struct CompLayout {
  std::int32_t left_margin = 0;
  std::int32_t right_margin = 0;
  std::int32_t tab_size = 0;
  CompAlignment alignment = CompAlignment::kLeft;
  bool fill = false;
  bool no_wrap = false;
  bool set = false;  ///< The description gives at least one of them.
};

enum class CompKind : std::uint8_t {
  kField = 0,
  kConstant = 1,
  kSystem = 2,  ///< The file "$$" that a command writes. In the command, "$NAME" is a field of the document.
  kFile = 3,    ///< May be described, but not read.
  kZoneBegin = 4,
  kZoneEnd = 5,
};

/// One part, in a list in the root heap.
struct CompElement {
  CompElement* next = nullptr;
  CompKind kind = CompKind::kField;
  const char* text = nullptr;  ///< The field's name, the constant, the command, the file or the zone.
  const char* filter = nullptr;
  const std::uint8_t* charmap = nullptr;  ///< An import table.
  CompPosition position;
  CompLayout layout;
  const char* zone = nullptr;
  bool continues_zone = false;  ///< The element before it has the same zone.
};

/// The keywords of a description's block.
CdbSchema CompKeywords();

// These three give `kFailed` and an empty list when they fail.

/// Reads a file whose block is named "dft".
[[nodiscard]] StatusCode CompReadDft(GlobalState* gsv, const char* path, CompElement** out);
/// Reads a file whose block is named "compound".
[[nodiscard]] StatusCode CompReadCompound(GlobalState* gsv, const char* path, CompElement** out);
/// Takes the elements from a checked block of the file `path`. A zone filter is given the file "style.zon" that lies
/// beside it, if there is one.
[[nodiscard]] StatusCode CompParse(GlobalState* gsv, const CdbEntry* block, CompElement** out, const char* path);

/// Empties the list.
void CompFree(GlobalState* gsv, CompElement** elements);

}  // namespace zum
