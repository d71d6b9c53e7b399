/*
 * Lets a compound document read its fields from an entry of a document list, by adapting the calls
 * of `doc_list_services` to the callbacks of a CompAccessor. Each callback takes the list and key
 * back out of the accessor and forwards the call. They use the services without a null test, so
 * CheckListedDocument has to succeed first.
 */
#include "text/documents/listed_document.h"

#include "core/base/global_state.h"
#include "core/doclist/doc_list_services.h"
#include "core/runtime/message.h"

namespace zum {
namespace {

// The cast holds because ListedDocumentAccessor fills `list` with a Dlst.
Dlst* ListOf(const CompAccessor& document) { return static_cast<Dlst*>(document.list); }

QdbType FieldType(GlobalState* gsv, const CompAccessor& document, const char* field, bool report_missing) {
  return QdbType::from_bits(
      gsv->doc_list_services->field_type(gsv, ListOf(document), document.key, field, report_missing));
}

StatusCode FieldFileName(GlobalState* gsv, const CompAccessor& document, const char* field, char* buffer,
                         std::int32_t length) {
  // The span trusts `length`, which must not be negative or exceed the buffer.
  return gsv->doc_list_services->field_file_name(gsv, ListOf(document), document.key, field, std::span(buffer, length));
}

StatusCode FieldText(GlobalState* gsv, const CompAccessor& document, const char* field, char* buffer,
                     std::int32_t length, QdbTextOptions options) {
  return gsv->doc_list_services->field_text(gsv, ListOf(document), document.key, field, std::span(buffer, length),
                                            options.bits());
}

StatusCode FieldStream(GlobalState* gsv, const CompAccessor& document, const char* field, DstrFileMode mode,
                       Dstr** out) {
  return gsv->doc_list_services->field_stream(gsv, ListOf(document), document.key, field, mode, out);
}

}  // namespace

StatusCode CheckListedDocument(GlobalState* gsv, const DstrDocRef* document) {
  // Looks at the two pointers only; the list and key inside the document are left to the calls
  // that use them.
  if (document != nullptr && gsv->doc_list_services != nullptr) return kOk;
  return MSG_internal(gsv, kInternalError, "a document stream was opened without a document or its list");
}

StatusCode ReadPathField(GlobalState* gsv, Dlst* list, std::uint32_t entry, const char* field, PathBuffer* out) {
  // One character more than a path has, so that a longer value is refused and not cut.
  std::array<char, kMaxPath + 2> text{};
  ZUM_TRY(gsv->doc_list_services->field_text(gsv, list, entry, field, text, 0));
  return PathAssign(gsv, text.data(), out);
}

CompAccessor ListedDocumentAccessor(Dlst* list, std::uint32_t entry) {
  // The accessor's key is signed, so an entry above 2147483647 is held as a negative number:
  // 4294967295 becomes -1.
  return {.list = list,
          .key = static_cast<std::int32_t>(entry),
          .field_type = FieldType,
          .file_name = FieldFileName,
          .text = FieldText,
          .stream = FieldStream};
}

}  // namespace zum
