// The stemmers of the built-in languages. Indexes store the stems of their words, so a change of any rule, however odd
// the rule looks, makes existing collections miss hits.
//
// Each writes the upper-case stem of `word` into `out`, at most `size` - 1 characters and a NUL, and returns its
// length.
#pragma once

#include <cstddef>

namespace zum {

struct GlobalState;

/// The word itself.
int STEM_none(GlobalState* gsv, char* out, const char* word, std::size_t size);
int STEM_english(GlobalState* gsv, char* out, const char* word, std::size_t size);
/// Serves Norwegian too.
int STEM_swedish(GlobalState* gsv, char* out, const char* word, std::size_t size);
/// Swedish in ISO 8859-1.
int STEM_sv8859(GlobalState* gsv, char* out, const char* word, std::size_t size);
int STEM_german(GlobalState* gsv, char* out, const char* word, std::size_t size);
int STEM_spanish(GlobalState* gsv, char* out, const char* word, std::size_t size);

}  // namespace zum
