#include "text/bulk/bulk_reader.h"

#include <algorithm>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/collection_work.h"
#include "storage/config/escapes.h"
#include "storage/streams/file_stream.h"
#include "text/documents/document_table.h"

namespace zum {
namespace {

constexpr std::string_view kEndOfRecordLine = "<<EOD>>";
constexpr std::string_view kDocIdName = "_ZumDocId";
constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxValue = 8192;
/// Enough for the longest value, even when it is all escapes.
constexpr std::size_t kMaxKeptLine = 8 * kMaxValue;

constexpr StatusCode kEndOfRecord = 1;

/// The stream hands a long line out in pieces, none of which may be taken for a line of its own.
StatusCode ReadWholeLine(GlobalState* gsv, Dstr* stream, std::string* line) {
  line->clear();
  for (;;) {
    const int item = DstrNext(gsv, stream);
    if (item < kEnd) return kFailed;
    if (item != kTokenLine) return line->empty() ? kEnd : kOk;
    const std::string_view piece = TextOf(stream->text());
    if (line->size() < kMaxKeptLine) line->append(piece);
    if (!DstrFileLineGoesOn(stream)) return kOk;
  }
}

std::string_view BareValue(GlobalState* gsv, std::string_view text) {
  text = TrimSpaces(gsv, text);
  const bool quoted = text.size() >= 2 && text.front() == text.back() && (text.front() == '"' || text.front() == '\'');
  return quoted ? text.substr(1, text.size() - 2) : text;
}

StatusCode DecodeValue(GlobalState* gsv, const MetaReader& reader, std::string_view text, MetaLine* line) {
  const std::string written(BareValue(gsv, text));
  std::string& value = line->value;
  value.resize(written.size() + 1);
  value.resize(STR_decode_escapes(value.data(), written.size(), written.c_str()));
  if (value.size() > kMaxValue) {
    MSG_report(gsv, MessageLevel::kWarning, msg::kBulkValueCut, line->name, reader.source, kMaxValue);
    value.resize(kMaxValue);
  }
  if (reader.charmap == nullptr) return kOk;
  const ScopedImport imported(gsv, reader.charmap, value.c_str());
  if (imported.failed()) return kFailed;
  value = imported.get();
  return kOk;
}

/// Reads the next line that means something: `kOk` for one with a name, `kEndOfRecord`, `kEnd` or `kFailed`.
StatusCode ReadItem(GlobalState* gsv, Dstr* stream, MetaReader* reader, MetaLine* out) {
  for (std::string line;;) {
    ZUM_TRY(ReadWholeLine(gsv, stream, &line));
    reader->position = DstrFileTell(stream);
    if (line.empty() || line.starts_with('#')) continue;
    if (EqualIgnoringCase(gsv, line, kEndOfRecordLine)) return kEndOfRecord;

    const auto name_end =
        std::find_if(line.begin(), line.end(), [gsv](char c) { return !IsAlnum(gsv, c) && c != '_' && c != '-'; });
    out->name.assign(line.begin(), name_end);
    const std::string_view rest(name_end, line.end());
    if (out->name.size() <= kMaxName && rest.starts_with(':')) return DecodeValue(gsv, *reader, rest.substr(1), out);
    ReportError(gsv, msg::kBulkLineRefused, line);
  }
}

DeleteBy DeleteKindOf(GlobalState* gsv, std::string_view name) {
  if (EqualIgnoringCase(gsv, name, kKeyField)) return DeleteBy::kKey;
  return EqualIgnoringCase(gsv, name, kDocIdName) ? DeleteBy::kDocId : DeleteBy::kUndecided;
}

}  // namespace

StatusCode MetaReadAddRecord(GlobalState* gsv, Dstr* stream, MetaReader* reader) {
  MetaReset(reader);
  for (;;) {
    MetaLine line;
    const StatusCode status = ReadItem(gsv, stream, reader, &line);
    if (status != kOk) return status == kEndOfRecord ? kOk : status;
    if (EqualIgnoringCase(gsv, line.name, kKeyField)) {
      ++reader->key_count;
      reader->key = line.value;
    }
    reader->lines.push_back(std::move(line));
  }
}

StatusCode MetaReadDeleteBatch(GlobalState* gsv, Dstr* stream, MetaReader* reader, int count) {
  MetaReset(reader);
  while (reader->key_count < count) {
    MetaLine line;
    const StatusCode status = ReadItem(gsv, stream, reader, &line);
    if (status < kOk) return status;
    const DeleteBy kind = status == kOk ? DeleteKindOf(gsv, line.name) : DeleteBy::kUndecided;
    if (kind == DeleteBy::kUndecided) continue;
    if (reader->delete_by != DeleteBy::kUndecided && reader->delete_by != kind) {
      return ReportFailure(gsv, msg::kBulkLineRefused, line.name);
    }
    reader->delete_by = kind;
    ++reader->key_count;
    reader->lines.push_back(std::move(line));
  }
  return kOk;
}

void MetaReset(MetaReader* reader) {
  reader->lines.clear();
  reader->key_count = 0;
  reader->key.clear();
}

}  // namespace zum
