// The words that a style keeps out of its indexes: those in its stop list, or else all but those in its go list.
#pragma once

#include <string_view>

#include "storage/paths/path_buffer.h"
#include "text/word_lists/word_list.h"

namespace zum {

class WordFilter {
 public:
  /// Takes up the "stp" or "go" file beside a file of the style. A list that is loaded already is not read again.
  [[nodiscard]] StatusCode load(GlobalState* gsv, std::string_view style_file, WordCase word_case);
  void free(GlobalState* gsv);

  bool excludes(GlobalState* gsv, std::string_view word) const {
    return list_ != nullptr && (WORDLEX_match(gsv, list_, word) == 1) == is_stop_list_;
  }

 private:
  WordLex* list_ = nullptr;
  bool is_stop_list_ = false;
  WordCase word_case_ = WordCase::kFolded;
  PathBuffer path_;
};

}  // namespace zum
