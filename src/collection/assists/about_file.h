// The about file, assists/NNNNNNNN.abt, describes a collection by named fields:
//
//     $control: 1
//     collection_about:
//     {
//     field_name: ZumType
//     {
//     external_name: "Type"
//     value: "Letters"
//     }
//     }
#pragma once

#include <span>

#include "collection/record/collection.h"

namespace zum {

/// Creates the first generation, unless there is one or the mode is read-only.
[[nodiscard]] StatusCode AbtEnsure(GlobalState* gsv, CollectionHandle* collection);

/// Writes the fields of a new collection to `path`, and installs that file.
[[nodiscard]] StatusCode AbtCreate(GlobalState* gsv, CollectionHandle* collection, const char* path);

/// Moves a finished file into the directory as the next generation. When it is gone already, nothing is added.
[[nodiscard]] StatusCode AbtInstall(GlobalState* gsv, CollectionHandle* collection, const char* path);

/// Loads `AssistRecord::about_fields` anew, with live counts and with dates as text. A failure leaves none.
[[nodiscard]] StatusCode AbtRefresh(GlobalState* gsv, CollectionHandle* collection);

/// Only the library may set the dates and the count of documents.
enum class AboutAuthor : bool { kApplication, kLibrary };

/// Writes the newest generation to `path`, with `fields` in place of those of the same names. An empty value deletes
/// one. Fails when what was written cannot be read back.
[[nodiscard]] StatusCode AbtFieldsMerge(GlobalState* gsv, CollectionHandle* collection, const char* path,
                                        std::span<const AboutField> fields, AboutAuthor author);

}  // namespace zum
