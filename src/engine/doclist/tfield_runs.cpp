/*
 * Walks a field's stored values as runs and turns them into text lines. The caller's cursor is the
 * only state kept between calls. The primary-id walk takes a raw run, translates its start and
 * cuts it where the ids stop being consecutive. The export with a callback loops over that walk,
 * and the export to a path opens a file and passes `DfldRunWrite` as the callback.
 */
#include "engine/doclist/tfield_runs.h"

#include "core/runtime/format.h"
#include "engine/doclist/access.h"
#include "storage/streams/output.h"
#include "topic/model/weights.h"

namespace zum {
namespace {

constexpr std::size_t kRunLineSize = 64;

// Accepts a null field, so a failed lookup can be passed straight in.
StatusCode NextRun(TField* field, std::uint32_t* cursor, ValueRun* out) {
  return field != nullptr && field->values != nullptr ? TDIM_next_run(field->values, cursor, out) : kFailed;
}

}  // namespace

StatusCode DfldRunNext(GlobalState* gsv, const char* name, std::uint32_t* cursor, ValueRun* out) {
  return NextRun(DlfdFind(gsv, name, HashMiss::kReport), cursor, out);
}

StatusCode DfldRunNextPrimary(GlobalState* gsv, TField* field, std::uint32_t* cursor, ValueRun* out) {
  const StatusCode status = NextRun(field, cursor, out);
  // The end comes back as `kOk` with no usable run in `out`, so callers must test the cursor for
  // `kRunsEnded` before they read it.
  if (status != kOk) return status == kEnd ? kOk : status;

  // Neighbouring documents need not have neighbouring primary ids, so the run ends where those jump.
  const DocId first = out->first;
  // `first` keeps the document id, since `out->first` now becomes a primary id. For documents 5 to
  // 9 with ids 105, 106, 107, 200, 201 the length stops at 3 and the cursor goes back to document
  // 8, where the next call starts. An uncut run leaves the cursor as `TDIM_next_run` set it.
  out->first = DlstPrimaryId(gsv, SessionList(gsv), first);
  std::uint32_t length = 1;
  while (length < out->length && DlstPrimaryId(gsv, SessionList(gsv), first + length) == out->first + length)
    ++length;
  if (length < out->length) *cursor = first + length;
  out->length = length;
  return kOk;
}

StatusCode DfldExport(GlobalState* gsv, const char* name, RunWriter write) {
  TField* field = DlfdFind(gsv, name, HashMiss::kReport);
  if (field == nullptr) return kFailed;
  std::uint32_t cursor = 0;
  ValueRun run;
  while (DfldRunNextPrimary(gsv, field, &cursor, &run) == kOk && cursor != kRunsEnded) {
    if (write(run.first, run.first + run.length - 1, run.value) != kOk) return kFailed;
  }
  write(0, 0, 0);
  return kOk;
}

StatusCode DfldExport(GlobalState* gsv, const char* name, const char* path) {
  OutputStream* file = nullptr;
  // The name is checked before the file is opened, so an unknown field creates no file.
  if (DlfdFind(gsv, name, HashMiss::kReport) == nullptr || OSTR_open_file(gsv, path, {}, &file) != kOk) return kFailed;
  const StatusCode status = DfldExport(gsv, name, [&](std::uint32_t first, std::uint32_t last, std::int32_t value) {
    return DfldRunWrite(gsv, file, first, last, value);
  });
  // The file is closed even when the export failed, and a failed close overrides a good status.
  return OSTR_close(gsv, file) == kOk ? status : kFailed;
}

StatusCode DfldRunWrite(GlobalState* gsv, OutputStream* stream, std::uint32_t first, std::uint32_t last,
                        std::int32_t value) {
  // The three closing zeros of an export end up here and print nothing.
  if (first == 0) return kOk;
  std::array<char, kRunLineSize> line;
  const auto print = [&](const char* format, auto... args) {
    STR_snprintf(gsv, line.data(), line.size(), format, args...);
    return OSTR_puts(gsv, stream, line.data());
  };
  if (value == kFullWeight || value == -1) return first == last ? print("%ld", first) : print("%ld-%ld", first, last);
  // The form with one id needs `last` to be 0. An export passes the run's real last id, so a
  // single document still prints as a range.
  return last == 0 ? print("%ld %d", first, value) : print("%ld-%ld %d", first, last, value);
}

}  // namespace zum
