/*
 * Keeps one stop or go list loaded between calls, and reads a file only when the path or the word
 * case has changed or no list is held. The stop list wins where both files exist.
 */
#include "engine/indexing/word_filter.h"

#include <utility>

#include "core/runtime/message.h"
#include "engine/word_merge/maintenance.h"
#include "messages/index_progress.h"
#include "messages/word_index.h"
#include "storage/files/file_system.h"

namespace zum {

StatusCode WordFilter::load(GlobalState* gsv, std::string_view style_file, WordCase word_case) {
  PathBuffer path;
  ZUM_TRY(PartitionFile(gsv, style_file, "stp", &path));
  const bool is_stop_list = IO_path_exists(path.c_str());
  if (!is_stop_list) ZUM_TRY(PartitionFile(gsv, style_file, "go", &path));
  const bool exists = IO_path_exists(path.c_str());
  if (exists && list_ != nullptr && path.view() == path_.view() && word_case == word_case_) {
    MSG_report(gsv, MessageLevel::kInfo, msg::kKeepingWordFilter, path);
    return kOk;
  }

  // The old list goes before the new one is read, so after a failure, or without either file,
  // `excludes` answers false for every word.
  free(gsv);
  if (!exists) return kOk;
  MSG_report(gsv, MessageLevel::kStatus, msg::kLoadingWordFilter, path);
  ScopedWordLex list(gsv);
  if (list.create(word_case) != kOk || WORDLEX_read(gsv, list.get(), path.c_str()) != kOk ||
      WORDLEX_finish(gsv, list.get()) != kOk) {
    return ReportError(gsv, msg::kWordFilterUnusable, path);
  }
  list_ = list.release();
  is_stop_list_ = is_stop_list;
  word_case_ = word_case;
  path_ = path;
  return kOk;
}

void WordFilter::free(GlobalState* gsv) { WORDLEX_free(gsv, std::exchange(list_, nullptr)); }

}  // namespace zum
