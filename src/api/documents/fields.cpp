/*
 * Writes a single field of a document as an integer, as bytes or as text, and reads it back in the
 * same three forms. DocWrite and DocRead each choose by the mode; text passes through the
 * session's character map, imported on writing and exported on reading, while bytes go unchanged.
 * Both kinds of block reading end in HandOver, which fills the caller's buffer or gives the result
 * a copy of its own. ReadRaw serves the byte reading here and is also offered to the engine
 * through `kDocumentReader`.
 */
#include "api/documents/fields.h"

#include <algorithm>
#include <string>
#include <vector>

#include "api/frame/call_frame.h"
#include "collection/handles/session.h"
#include "core/language/character_map.h"
#include "engine/doclist/access.h"
#include "zum/documents.h"

namespace zum {
namespace {

bool IsMissing(const char* field) { return field == nullptr || *field == '\0'; }

// The access layer's own codes stop here; a caller learns just that the access failed.
StatusCode Outcome(StatusCode access) { return access == kOk ? kOk : kFailed; }

StatusCode DocWrite(GlobalState* gsv, const SessionHandle* session, const ZumDocWriteArgs& args) {
  if (IsMissing(args.field)) return ZUM_ERROR_MISSING_ARGUMENT;
  Dlst* list = SessionList(gsv);
  const auto* data = static_cast<const char*>(args.data);
  switch (args.mode) {
    case ZUM_FIELD_INTEGER:
      return Outcome(DlstFieldSet(gsv, list, args.document, args.field, args.integer));
    case ZUM_FIELD_BYTES:
      // Field sizes are signed 32-bit numbers, as ReadRaw shows, so a longer value could not be
      // told its size.
      if (args.length > INT32_MAX) return ZUM_ERROR_TOO_LARGE;
      if (data == nullptr && args.length > 0) return ZUM_ERROR_MISSING_ARGUMENT;
      // No data with a length of 0 writes an empty value, and the "" then stands in for the null
      // pointer.
      return Outcome(DlstFieldWrite(gsv, list, args.document, args.field, {data != nullptr ? data : "", args.length}));
    case ZUM_FIELD_TEXT: {
      // Text comes without a length and ends at its first zero byte; a value that contains zero
      // bytes has to be written as bytes.
      if (data == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
      std::string text;
      ZUM_TRY(ConvertText(gsv, session->character_map, MapDirection::kImport, data, &text));
      return Outcome(DlstFieldSetText(gsv, list, args.document, args.field, text.c_str()));
    }
    default:
      return ZUM_ERROR_BAD_ARGUMENT;
  }
}

// An empty value reads as one zero byte.
StatusCode ReadRaw(GlobalState* gsv, void* /*session*/, DocId document, const char* field,
                   std::vector<std::uint8_t>* out) {
  // The size is asked for first, so that the buffer fits the whole value. A negative one means
  // that the field could not be measured.
  const std::int32_t size = DlstFieldSize(gsv, SessionList(gsv), document, field);
  if (size < 0) return kFailed;
  out->assign(std::max(size, 1), 0);
  if (size == 0) return kOk;
  return Outcome(
      DlstFieldRead(gsv, SessionList(gsv), document, field, {reinterpret_cast<char*>(out->data()), out->size()}));
}

// Puts as much of the value as there is `room` for into the caller's buffer, or else all of it into the result.
StatusCode HandOver(std::string_view value, void* buffer, std::size_t room, ZumDocReadResult* result) {
  // The length is that of the whole value, even if less is delivered: 10 bytes into a room of 4
  // give a length of 10 and 4 delivered. No terminating zero is added, as `copy` writes just the
  // characters.
  result->length = static_cast<std::uint32_t>(value.size());
  if (buffer != nullptr) {
    result->delivered = static_cast<std::uint32_t>(value.copy(static_cast<char*>(buffer), room));
    result->data = buffer;
    return kOk;
  }
  result->delivered = result->length;
  result->data = ResultCopy(result, value);
  result->owns_data = ZUM_YES;
  return result->data != nullptr ? kOk : kFailed;
}

StatusCode ReadBytes(GlobalState* gsv, const ZumDocReadArgs& args, ZumDocReadResult* result) {
  std::vector<std::uint8_t> bytes;
  // An empty field arrives as one zero byte, so its length is reported as 1.
  ZUM_TRY(ReadRaw(gsv, result->session, args.document, args.field, &bytes));
  return HandOver({reinterpret_cast<const char*>(bytes.data()), bytes.size()}, args.buffer, args.buffer_size, result);
}

StatusCode ReadText(GlobalState* gsv, const SessionHandle* session, const ZumDocReadArgs& args,
                    ZumDocReadResult* result) {
  // Checked before the two working buffers below, which both take their size from the request.
  if (args.buffer_size > ZUM_MAX_TEXT_SIZE) return ZUM_ERROR_TOO_LARGE;
  const std::size_t size = args.buffer_size != 0 ? args.buffer_size : std::uint32_t{ZUM_DEFAULT_TEXT_SIZE};
  std::vector<char> text(size);
  ZUM_TRY(Outcome(DlstFieldText(gsv, SessionList(gsv), args.document, args.field, text)));
  std::vector<char> exported(size);
  const std::size_t used = CMAP_export_huge(gsv, session->character_map, exported.data(), text.data(), size);
  // An export that yields no bytes at all counts as a failure, not as an empty text.
  return used > 0 ? HandOver({exported.data(), used}, args.buffer, size, result) : kFailed;
}

StatusCode DocRead(GlobalState* gsv, SessionHandle* session, const ZumDocReadArgs& args, ZumDocReadResult* result) {
  if (IsMissing(args.field)) return ZUM_ERROR_MISSING_ARGUMENT;
  result->session = session;
  result->document = args.document;
  result->mode = args.mode;
  // The result outlives this call, and the caller's string need not, so the name is copied.
  result->field = ResultCopy(result, args.field);
  if (result->field == nullptr) return kFailed;
  switch (args.mode) {
    case ZUM_FIELD_INTEGER:
      return Outcome(DlstFieldGet(gsv, SessionList(gsv), args.document, args.field, &result->integer));
    case ZUM_FIELD_BYTES:
      return ReadBytes(gsv, args, result);
    case ZUM_FIELD_TEXT:
      return ReadText(gsv, session, args, result);
    default:
      return ZUM_ERROR_BAD_ARGUMENT;
  }
}

}  // namespace

// ReadRaw ignores the session it is passed and reads from the session list of the global state.
const DocumentReadServices kDocumentReader = {ReadRaw};

}  // namespace zum

using namespace zum;

ZumStatus ZumDocWrite(ZumSession session, const ZumDocWriteArgs* args) {
  return ApiCall(session, args, [&](GlobalState* gsv, SessionHandle* record) {
    return Complete(gsv, *args, DocWrite(gsv, record, *args));
  });
}

ZumStatus ZumDocRead(ZumSession session, const ZumDocReadArgs* args, ZumDocReadResult** out) {
  // Cleared before the checks, so that a call refused for its session or its record leaves no old
  // pointer behind.
  ClearOutput(out);
  return ApiCall(session, args, [&](GlobalState* gsv, SessionHandle* record) {
    NewResult<ZumDocReadResult> result(gsv, record);
    return Deliver(gsv, *args, result ? DocRead(gsv, record, *args, result.get()) : kFailed, &result, out);
  });
}

ZumStatus ZumDocReadFree(ZumDocReadResult* result) { return ApiFreeResult(result); }
