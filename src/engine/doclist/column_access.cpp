/*
 * Carries out one access to one table value by passing the row, the field and the members of the
 * argument record that the mode uses to the matching table routine, and answers requests for a
 * list's counts. Inputs and results share that record, so a caller fills it before the call and
 * reads it after `kOk`.
 */
#include "engine/doclist/column_access.h"

#include "core/runtime/message.h"
#include "storage/database/special_drivers.h"

namespace zum {

StatusCode AccessColumn(GlobalState* gsv, QdbHandle* table, FieldId field, RecNo row, AccessMode mode,
                        DlstAccessArgs* args, const char* kind) {
  switch (mode) {
    using enum AccessMode;
    case kType:
      args->type = QDBF_type(gsv, table, field);
      return kOk;
    case kSize:
      // A negative size stays in `number` but turns into `kFailed`, so the status has to be tested
      // first.
      args->number = QDBF_size(gsv, table, field, row);
      return args->number >= 0 ? kOk : kFailed;
    case kGetInteger:
      return QDBF_get_int(gsv, table, field, row, &args->number);
    case kSetInteger:
      return QDBF_set_int(gsv, table, field, row, args->number);
    case kGetText:
      return QDBF_get_text(gsv, table, field, row, args->buffer, args->size, args->text_options);
    case kSetText:
      return QDBF_set_text(gsv, table, field, row, args->source);
    case kRead:
      return QDBF_read(gsv, table, field, row, args->buffer, args->size);
    case kWrite:
      return QDBF_write(gsv, table, field, row, args->source, args->size);
    case kStream:
      return QDBF_open_stream(gsv, &args->stream, table, field, row, args->stream_mode);
    case kFileName:
      return QDRV_dsp_file(gsv, table, field, row, args->buffer, args->size);
    // `kTypedValue` ends here too, so a driver has to deal with it before it calls this routine.
    default:
      return MSG_internal(gsv, kInternalError, "%s Access mode %d", kind, ToNumber(mode));
  }
}

StatusCode AnswerCount(DlstInfoType type, std::uint32_t count, DlstInfoValue* out) {
  // The range test needs the four counting types to keep adjacent numbers, 19 to 22.
  // `kPercentDone`, 23, fails and leaves `out` untouched.
  if (type < DlstInfoType::kEntryCount || type > DlstInfoType::kDocumentCount) return kFailed;
  out->number = static_cast<std::int32_t>(count);
  return kOk;
}

}  // namespace zum
