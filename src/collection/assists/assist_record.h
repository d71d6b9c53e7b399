// A collection's assists directory, and the word list in it.
#pragma once

#include "collection/record/collection.h"

namespace zum {

inline constexpr char kWordListExtension[] = "wld";
inline constexpr char kWordListPattern[] = "????????.wld";
inline constexpr char kAboutExtension[] = "abt";
inline constexpr char kAboutPattern[] = "????????.abt";

/// Sets the record's paths, those of the generations to their patterns.
[[nodiscard]] StatusCode AstNew(GlobalState* gsv, CollectionHandle* collection);
void AstFree(GlobalState* gsv, CollectionHandle* collection);

/// Empties a list of about fields whose texts lie in the root heap.
void AbtFieldsFree(GlobalState* gsv, HeapVector<AboutField>* fields);

/// Opens the newest word list unless it is open and unchanged. Having none is no failure; one without words is.
[[nodiscard]] StatusCode AstWordListOpen(GlobalState* gsv, CollectionHandle* collection);
void AstWordListClose(GlobalState* gsv, CollectionHandle* collection);

}  // namespace zum
