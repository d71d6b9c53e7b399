/*
 * Creates and frees query parsers for the application. NewParser works on its own copy of the
 * arguments, whose text fields are redirected to converted texts before QprsCreate reads them.
 */
#include "api/frame/call_frame.h"
#include "collection/handles/session.h"
#include "collection/parsers/parser.h"
#include "core/language/character_map.h"

namespace zum {
namespace {

/// Puts a request's text into the internal character set for a scope. A marker stays as it is.
class ImportedField {
 public:
  ImportedField(const SessionHandle* session, const char** field)
      : text_(SesGlobalState(session), session->character_map, IsParserMarker(*field) ? nullptr : *field) {
    // The field now points into `text_`, so it may be read only while this object lives. Markers
    // keep their original address.
    if (text_.get() != nullptr) *field = text_.get();
  }

  bool failed() const { return text_.failed(); }

 private:
  ScopedImport text_;
};

StatusCode NewParser(GlobalState* gsv, SessionHandle* session, ZumQParser* out, ZumQParserNewArgs args) {
  const ImportedField fields[] = {{session, &args.leaf_operator},
                                  {session, &args.phrase_operator},
                                  {session, &args.combining_operator},
                                  {session, &args.stop_list}};
  // Conversion failures are gathered here, before QprsCreate can see a field that was not
  // converted.
  for (const ImportedField& field : fields) {
    if (field.failed()) return ZUM_ERROR_OUT_OF_MEMORY;
  }
  QParserHandle* parser = nullptr;
  ZUM_TRY(QprsCreate(gsv, session, &parser, args));
  *out = parser;
  return kOk;
}

}  // namespace
}  // namespace zum

using namespace zum;

ZumStatus ZumQParserNew(ZumSession session, ZumQParser* out, const ZumQParserNewArgs* args) {
  // Checked first because NewParser writes through `out` without a test of its own.
  ZUM_TRY(RequireOutput(out));
  return ApiCall(session, args,
                 [&](GlobalState* gsv, SessionHandle* record) { return NewParser(gsv, record, out, *args); });
}

ZumStatus ZumQParserFree(ZumQParser parser) {
  // Built-in parsers are turned away before ApiCall treats the value as a handle to a record.
  if (IsBuiltinParser(parser)) return ZUM_ERROR_BAD_ARGUMENT;
  return ApiCall(parser, QprsFree);
}
