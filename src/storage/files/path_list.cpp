/*
 * Builds, walks and frees the linked lists of directories used for searching. `IO_path_parse`
 * drives the reading: `IO_path_next` cuts one element off the text and normalises it, and
 * `IO_path_add` appends it if it is new. Directories are stored in the form `ListForm` gives them,
 * ending in a separator, so that `IO_path_iter` can simply put a name behind them and duplicates
 * can be found by comparing text. Nodes and their strings belong to the root heap and are released
 * by `IO_path_free`.
 */
#include "storage/files/path_list.h"

#include <algorithm>
#include <string>

#include "core/base/characters.h"
#include "core/base/scope_guard.h"
#include "core/runtime/heap_ptr.h"
#include "core/runtime/message.h"
#include "messages/files.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"

namespace zum {
namespace {

// Inserts before whatever `link` points at: given the head it prepends, given the null link at the
// end it appends. The link changes last, so a shortage of memory leaves the list intact.
StatusCode InsertNode(GlobalState* gsv, PathList** link, std::string_view directory) {
  HeapPtr<PathList> node = MakeHeapPtr<PathList>(gsv, gsv->root_heap);
  if (!node) return kFailed;
  *node = {.next = *link, .directory = HEAP_strdup(gsv, gsv->root_heap, directory)};
  if (node->directory == nullptr) return kFailed;
  *link = node.release();
  return kOk;
}

/// An empty text is the working directory.
StatusCode ListForm(GlobalState* gsv, std::string_view directory, PathBuffer* out) {
  return PathJoin(gsv, directory.empty() ? "." : directory, "", out);
}

/// Takes the text before `end` off the cursor, and the character at `end` with it.
std::string_view TakeUpTo(std::string_view* cursor, std::size_t end) {
  const std::string_view taken = cursor->substr(0, end);
  // `end` may be `npos`, and the minimum keeps the cursor inside the text. "a;b" cut at 1 gives
  // "a" and leaves "b"; "b" cut at `npos` gives "b" and leaves nothing.
  cursor->remove_prefix(std::min(taken.size() + 1, cursor->size()));
  return taken;
}

/// The next element, or an empty text for a separator. The cursor must not be at its end.
std::string_view TakeElement(GlobalState* gsv, std::string_view* cursor, PathSyntax syntax) {
  if (syntax == PathSyntax::kEnvironment) {
    const std::string_view element = TakeUpTo(cursor, cursor->find(':'));
    return element.size() < kMaxPath ? element : std::string_view();
  }
  // A quote counts only at the start of an element. Without a closing one, the rest of the text is
  // the element.
  if (const char quote = cursor->front(); quote == '"' || quote == '\'') {
    cursor->remove_prefix(1);
    return TakeUpTo(cursor, cursor->find(quote));
  }
  const auto end = std::find_if(cursor->begin(), cursor->end(), [&](char c) { return c == ';' || IsSpace(gsv, c); });
  return TakeUpTo(cursor, end - cursor->begin());
}

}  // namespace

StatusCode IO_path_push(GlobalState* gsv, PathList** list, std::string_view directory) {
  PathBuffer text;
  ZUM_TRY(ListForm(gsv, directory, &text));
  return InsertNode(gsv, list, text);
}

StatusCode IO_path_add(GlobalState* gsv, PathList** list, std::string_view directory) {
  PathBuffer text;
  ZUM_TRY(ListForm(gsv, directory, &text));
  // Walks the links, not the nodes, so after the loop `list` is the end link at which the new node
  // belongs.
  for (; *list != nullptr; list = &(*list)->next) {
    if (text.view() == (*list)->directory) return kOk;
  }
  return InsertNode(gsv, list, text);
}

void IO_path_free(GlobalState* gsv, PathList** list) {
  while (PathList* node = *list) {
    *list = node->next;
    HEAP_free(gsv, gsv->root_heap, node->directory);
    HeapDelete(gsv, gsv->root_heap, node);
  }
}

StatusCode IO_path_iter(const PathList** cursor, std::string_view name, PathBuffer* out) {
  while (const PathList* node = *cursor) {
    *cursor = node->next;
    // The cursor has already moved on, so a directory that makes the path too long is skipped and
    // the next call resumes behind the one used.
    if (out->assign({node->directory, name})) return kOk;
  }
  return kFailed;
}

StatusCode IO_path_search(GlobalState* gsv, const PathList* list, std::string_view name, PathBuffer* out) {
  // Candidates are built in a local buffer, so `out` stays unchanged when none exists.
  // `FindInstalled` and the near search in the finder depend on this.
  PathBuffer path;
  do {
    ZUM_TRY(IO_path_iter(&list, name, &path));
  } while (!IO_file_exists(gsv, path.c_str()));
  *out = path;
  return kOk;
}

char* IO_path_join(GlobalState* gsv, const PathList* list) {
  std::string joined;
  for (; list != nullptr; list = list->next)
    joined.append(list->directory).push_back(' ');
  char* text = HeapNewArray<char>(gsv, gsv->root_heap, joined.size() + 1);
  // `copy` writes no terminator, so the text relies on `HeapNewArray` returning a zeroed last
  // element. "/a/" and "/b/" give "/a/ /b/ ", 8 characters in 9 bytes; an empty list gives an
  // empty text, not null.
  if (text != nullptr) joined.copy(text, joined.size());
  return text;
}

StatusCode IO_path_next(GlobalState* gsv, std::string_view* cursor, PathBuffer* out, PathSyntax syntax) {
  while (!cursor->empty()) {
    const std::string_view element = TakeElement(gsv, cursor, syntax);
    // Neighbouring separators yield empty elements, which are skipped: " ;a" produces just "a/".
    if (element.empty()) continue;
    // The element is already off the cursor, so after an error the caller can go on with the next
    // one.
    ZUM_TRY(IO_copy_path(gsv, element, out));
    return ListForm(gsv, *out, out);
  }
  return kFailed;
}

StatusCode IO_path_parse(GlobalState* gsv, std::string_view text, std::string_view reference, PathCheck check,
                         PathList** out) {
  *out = nullptr;
  // Frees the partial list if `IO_path_add` fails below, leaving `*out` null.
  ScopeGuard undo([&] { IO_path_free(gsv, out); });
  StatusCode result = kOk;
  PathBuffer element;
  // Only `kFailed` ends the loop. Any other error costs one element: "a;gone;b", with "gone"
  // missing and `kMustExist` set, gives the directories a and b and the result `kPathsLeftOut`.
  for (StatusCode status = kOk; (status = IO_path_next(gsv, &text, &element)) != kFailed;) {
    if (status != kOk || PathBeside(gsv, reference, element, &element) != kOk) {
      result = kPathsLeftOut;
    } else if (check == PathCheck::kMustExist && !IO_is_dir(element.c_str())) {
      ReportError(gsv, msg::kSearchDirectoryMissing, element);
      result = kPathsLeftOut;
    } else {
      ZUM_TRY(IO_path_add(gsv, out, element));
    }
  }
  undo.dismiss();
  return result;
}

}  // namespace zum
