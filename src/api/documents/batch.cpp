// Reading the fields of many documents in one call.

#include <algorithm>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "api/frame/call_frame.h"
#include "api/search/search.h"
#include "collection/handles/session.h"
#include "core/base/characters.h"
#include "engine/doclist/access.h"
#include "storage/paths/path.h"
#include "text/documents/document_table.h"
#include "zum/documents.h"

namespace zum {
namespace {

// A longer extension is cut to this length: "page.html" has the type "htm".
constexpr std::size_t kTypeLength = 3;
constexpr std::size_t kFileNameSize = 256;

struct ListedDocument {
  Dlst* list;
  DlstEntry entry;
};

bool HasField(GlobalState* gsv, ListedDocument document, const char* field) {
  return DlstFieldType(gsv, document.list, document.entry, field).kind != QdbStorageKind::kNone;
}

// The buffer starts as zeros, and the value ends at its first zero byte. When it holds none,
// `find` gives npos and `std::min` keeps the full size.
StatusCode ReadText(GlobalState* gsv, ListedDocument document, const char* field, std::size_t size, std::string* out) {
  out->assign(size, '\0');
  if (DlstFieldText(gsv, document.list, document.entry, field, *out) != kOk) return kFailed;
  out->resize(std::min(out->find('\0'), size));
  return kOk;
}

// The name is taken from the key field, or from DOC_FN when there is no key. A document with
// neither gets an empty type, which is no failure.
StatusCode ReadType(GlobalState* gsv, ListedDocument document, std::string* out) {
  const bool has_key = HasField(gsv, document, kKeyField);
  if (!has_key && HasField(gsv, document, "_NOTES_DBNAME")) {
    *out = "NV3";
    return kOk;
  }
  std::string name;
  const char* field = has_key ? kKeyField : "DOC_FN";
  if (HasField(gsv, document, field)) ZUM_TRY(ReadText(gsv, document, field, kFileNameSize, &name));
  // The type is the extension of the file itself: a dot in a folder's name above it is no extension.
  const std::string_view file = IO_basename(name);
  // The last dot decides, so "a.tar.gz" gives "gz". A name that ends in its dot gives an empty
  // type, since `substr` accepts a start equal to the length.
  const std::size_t dot = file.rfind('.');
  *out = dot != std::string_view::npos ? file.substr(dot + 1, kTypeLength) : "";
  return kOk;
}

// The type and the id are computed rather than read as fields, and `size` has no effect on them.
// Their names are compared first, so a stored field of the same name is not reached.
StatusCode ReadValue(GlobalState* gsv, ListedDocument document, const char* field, std::size_t size, std::string* out) {
  if (EqualIgnoringCase(gsv, field, ZUM_DOC_TYPE)) return ReadType(gsv, document, out);
  if (!EqualIgnoringCase(gsv, field, ZUM_DOC_ID)) return ReadText(gsv, document, field, size, out);
  *out = std::to_string(static_cast<std::int32_t>(DlstToDocId(gsv, document.list, document.entry)));
  return kOk;
}

// Without a search the entries are the caller's documents; with one they are a run of positions in
// its results. Either way they come out in the order asked for, which DocReadBatch relies on to
// number its rows.
StatusCode ChooseEntries(GlobalState* gsv, const ZumDocReadBatchArgs& args, Dlst** list, std::vector<DlstEntry>* out) {
  // The count is widened to 64 bits before the product is taken: 65536 documents by 65536 fields
  // make 4294967296, which 32 bits would turn into 0.
  const auto too_many = [&](std::uint64_t count) { return count * args.field_count > ZUM_MAX_BATCH_VALUES; };
  if (args.search == nullptr) {
    if (args.documents == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
    if (args.document_count == 0) return ZUM_ERROR_BAD_ARGUMENT;
    if (too_many(args.document_count)) return ZUM_ERROR_TOO_LARGE;
    *list = SessionList(gsv);
    out->assign(args.documents, args.documents + args.document_count);
    return kOk;
  }

  const SearchHandle* search = FromApp(gsv, args.search);
  if (search == nullptr) return ZUM_ERROR_BAD_HANDLE;
  if (args.document_count != 0 || search->list == nullptr) return ZUM_ERROR_BAD_ARGUMENT;
  // The limit applies to the number of positions asked for, even if the search has fewer results.
  if (too_many(args.position_count)) return ZUM_ERROR_TOO_LARGE;
  *list = search->list;
  const std::int32_t end = DlstResultCount(gsv, *list, search->root_position);
  // A run that passes the end is shortened, not refused: from position 8 of 10 results, a request
  // for 5 yields positions 8 and 9. A negative start yields none.
  for (std::int32_t n = args.first_position; n >= 0 && n < end && out->size() < args.position_count; ++n) {
    DlstEntry entry = 0;
    // A result that cannot be fetched ends the run, and the entries before it are kept.
    if (DlstResultNth(gsv, *list, search->root_position, n, &entry) != kOk) break;
    out->push_back(entry);
  }
  return kOk;
}

StatusCode DocReadBatch(GlobalState* gsv, SessionHandle* session, const ZumDocReadBatchArgs& args,
                        ZumDocReadBatchResult* result) {
  if (args.field_count == 0 || args.fields == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
  const std::span fields(args.fields, args.field_count);
  if (std::find(fields.begin(), fields.end(), nullptr) != fields.end()) return ZUM_ERROR_MISSING_ARGUMENT;
  Dlst* list = nullptr;
  std::vector<DlstEntry> entries;
  ZUM_TRY(ChooseEntries(gsv, args, &list, &entries));
  auto* values = ResultArray<const char*>(result, entries.size() * fields.size());
  if (values == nullptr) return kFailed;

  // In the order of the entries, so that each partition's table is read once and forwards.
  std::vector<std::size_t> rows(entries.size());
  // Row numbers are sorted in place of the entries, so that each row keeps its place in the
  // result. Entries 30, 10, 20 give the rows 1, 2, 0: row 1 is read first but still stored as the
  // second.
  std::iota(rows.begin(), rows.end(), 0);
  std::sort(rows.begin(), rows.end(), [&](std::size_t a, std::size_t b) { return entries[a] < entries[b]; });
  const std::size_t size = args.value_size != 0 ? args.value_size : std::uint16_t{ZUM_DEFAULT_VALUE_SIZE};
  std::string value;
  for (const std::size_t row : rows) {
    for (std::size_t column = 0; column < fields.size(); ++column) {
      ZUM_TRY(ReadValue(gsv, {list, entries[row]}, fields[column], size, &value));
      // The table goes row by row: with 3 fields, column 1 of row 2 is at index 7.
      ZUM_TRY(ResultExport(result, value.c_str(), &values[row * fields.size() + column]));
    }
  }
  // These are set after the last value has been stored, so a value that fails leaves the result
  // without a table.
  result->session = session;
  result->document_count = static_cast<std::uint32_t>(entries.size());
  result->field_count = args.field_count;
  result->values = values;
  return kOk;
}

}  // namespace
}  // namespace zum

using namespace zum;

ZumStatus ZumDocReadBatch(ZumSession session, const ZumDocReadBatchArgs* args, ZumDocReadBatchResult** out) {
  ClearOutput(out);
  ZUM_TRY(CheckHandle(session));
  ZUM_TRY(CheckRecord(args, offsetof(ZumDocReadBatchArgs, fields)));
  const ZumDocReadBatchArgs whole = Widened(args);
  return ApiCall(session, [&](GlobalState* gsv, SessionHandle* record) {
    NewResult<ZumDocReadBatchResult> result(gsv, record);
    return Deliver(gsv, whole, result ? DocReadBatch(gsv, record, whole, result.get()) : kFailed, &result, out);
  });
}

ZumStatus ZumDocReadBatchFree(ZumDocReadBatchResult* result) { return ApiFreeResult(result); }
