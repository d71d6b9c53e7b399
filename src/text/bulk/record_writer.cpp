#include "text/bulk/record_writer.h"

#include <algorithm>

#include "core/base/characters.h"
#include "core/runtime/message.h"
#include "messages/collections.h"
#include "storage/database/fields.h"
#include "storage/database/special_drivers.h"
#include "storage/paths/path.h"
#include "text/documents/document_table.h"

namespace zum {
namespace {

constexpr std::string_view kFileNameEnding = "_FN";
constexpr std::string_view kTextFileName = "DOC_FN";
constexpr std::int32_t kWholeFile = -1;

void ReportUnknownOnce(GlobalState* gsv, MetaReader* reader, const std::string& name) {
  auto& reported = reader->unknown_names;
  const auto is_name = [&](const std::string& other) { return EqualIgnoringCase(gsv, name, other); };
  if (std::any_of(reported.begin(), reported.end(), is_name)) return;
  reported.push_back(name);
  ReportError(gsv, msg::kBulkFieldUnknown, name, reader->source);
}

StatusCode WriteField(GlobalState* gsv, QdbHandle* table, MetaReader* reader, const MetaLine& line) {
  const FieldId field = QDBN_find_field(gsv, table, line.name.c_str());
  if (field < 0) {
    ReportUnknownOnce(gsv, reader, line.name);
    return kOk;
  }
  ZUM_TRY(QDBF_grow(gsv, table, field, reader->row));
  const StatusCode status = QDBF_set_text(gsv, table, field, reader->row, line.value.c_str());
  return status == kQdbZeroStored ? kOk : status;
}

StatusCode ReferTextToKey(GlobalState* gsv, QdbHandle* table, const MetaReader& reader) {
  const auto names_text_file = [gsv](const MetaLine& line) { return EqualIgnoringCase(gsv, line.name, kTextFileName); };
  if (reader.key_count == 0 || std::any_of(reader.lines.begin(), reader.lines.end(), names_text_file)) return kOk;
  const auto columns = MetaFieldColumns(gsv, table, FieldNameForm::kField, kTextField);
  return columns ? MetaStoreFileRef(gsv, table, reader.row, reader.key.c_str(), *columns) : kOk;
}

StatusCode WriteLines(GlobalState* gsv, QdbHandle* table, MetaReader* reader) {
  std::vector<const MetaLine*> plain_lines;
  for (const MetaLine& line : reader->lines) {
    if (const auto columns = MetaFieldColumns(gsv, table, FieldNameForm::kFileName, line.name)) {
      ZUM_TRY(MetaStoreFileRef(gsv, table, reader->row, line.value.c_str(), *columns));
    } else {
      plain_lines.push_back(&line);
    }
  }
  for (const MetaLine* line : plain_lines)
    ZUM_TRY(WriteField(gsv, table, reader, *line));
  return kOk;
}

}  // namespace

std::optional<FileColumns> MetaFieldColumns(GlobalState* gsv, QdbHandle* table, FieldNameForm form,
                                            std::string_view name) {
  if (form == FieldNameForm::kFileName) {
    if (name.size() <= kFileNameEnding.size()) return std::nullopt;
    const std::size_t stem = name.size() - kFileNameEnding.size();
    if (!EqualIgnoringCase(gsv, name.substr(stem), kFileNameEnding)) return std::nullopt;
    name = name.substr(0, stem);
  }
  const FieldId field = QDBN_find_field(gsv, table, std::string(name).c_str());
  FileColumns columns{};
  FieldId offset = kNoField;
  if (field < 0 || QDRV_dsp_fields(gsv, table, field, &columns.size, &offset, &columns.file_name) != kOk) {
    return std::nullopt;
  }
  if (columns.file_name == QDBN_find_field(gsv, table, kKeyField)) columns.file_name = kNoField;
  return columns;
}

StatusCode MetaStoreFileRef(GlobalState* gsv, QdbHandle* table, RecNo row, const char* path, FileColumns columns) {
  std::int32_t size = 0;
  if (row < QDBF_count(gsv, table, columns.size)) ZUM_TRY(QDBF_get_int(gsv, table, columns.size, row, &size));
  if (size == 0) {
    ZUM_TRY(QDBF_grow(gsv, table, columns.size, row));
    ZUM_TRY(QDBF_set_int(gsv, table, columns.size, row, kWholeFile));
  }
  if (columns.file_name == kNoField) return kOk;
  PathBuffer normalised;
  ZUM_TRY(IO_copy_path(gsv, path, &normalised));
  ZUM_TRY(QDBF_grow(gsv, table, columns.file_name, row));
  return QDBF_write_string(gsv, table, columns.file_name, row, normalised.c_str());
}

StatusCode MetaWriteRecord(GlobalState* gsv, QdbHandle* table, MetaReader* reader) {
  return ReferTextToKey(gsv, table, *reader) == kOk && WriteLines(gsv, table, reader) == kOk ? kOk : kFailed;
}

}  // namespace zum
