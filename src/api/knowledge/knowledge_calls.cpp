/*
 * Entry points through which an application opens, closes, describes and edits knowledge bases.
 * ApiCall turns the application's handle into its record and runs a Kb function, in most cases
 * through a helper here that first checks the arguments and converts names into the internal
 * character set. The converted texts belong to Imported objects on the helper's stack, so they
 * last only until the Kb function returns. A save's query and map go on unconverted, because
 * QmapBuild imports them entry by entry.
 */
#include "api/frame/call_frame.h"
#include "api/knowledge/knowledge_base.h"
#include "collection/handles/session.h"
#include "core/language/character_map.h"

namespace zum {
namespace {

// Markers are recognised by address, not by content, and null counts as one. This test has to come
// before anything reads or converts the alias.
bool IsAliasMarker(const char* alias) {
  return alias == nullptr || alias == ZUM_KB_NO_ALIAS || alias == ZUM_KB_DEFAULT_ALIAS;
}

/// A text of a request in the internal character set for a scope. The alias markers stay as they are.
class Imported {
 public:
  // For a marker the converter is given null and the caller's own pointer is kept, so later
  // comparisons by address still work.
  Imported(const SessionHandle* session, const char* text, bool marker = false)
      : text_(SesGlobalState(session), session->character_map, marker ? nullptr : text),
        value_(marker ? text : text_.get()) {}

  const char* get() const { return value_; }
  bool failed() const { return text_.failed(); }

 private:
  // Must stay declared before `value_`, whose initializer reads the converted text from it.
  ScopedImport text_;
  const char* value_;
};

bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// Takes its arguments by value, so that the path and alias can be pointed at the converted texts
// without touching the application's record.
StatusCode OpenKb(GlobalState* gsv, SessionHandle* session, ZumKB* out, ZumKBOpenArgs args) {
  if (IsEmpty(args.path)) return ZUM_ERROR_MISSING_ARGUMENT;
  if (!IsAliasMarker(args.alias) && *args.alias == '\0') return ZUM_ERROR_BAD_ARGUMENT;
  // Opening accepts null or the default marker but not this one, which SetInfo lets through.
  if (args.alias == ZUM_KB_NO_ALIAS) return ZUM_ERROR_BAD_ARGUMENT;
  const Imported path(session, args.path);
  const Imported alias(session, args.alias, IsAliasMarker(args.alias));
  if (path.failed() || alias.failed()) return ZUM_ERROR_OUT_OF_MEMORY;
  args.path = path.get();
  args.alias = alias.get();
  KBHandle* kb = nullptr;
  ZUM_TRY(KbOpen(gsv, session, &kb, args));
  // The handle is still null after a list file was opened, and the application then receives null
  // with a successful status.
  if (out != nullptr) *out = kb != nullptr ? ToApp(kb) : nullptr;
  return kOk;
}

StatusCode SetInfo(GlobalState* gsv, KBHandle* kb, const ZumKBSetInfoArgs& args) {
  if (!IsAliasMarker(args.alias) && *args.alias == '\0') return ZUM_ERROR_BAD_ARGUMENT;
  const Imported alias(kb->session, args.alias, IsAliasMarker(args.alias));
  if (alias.failed()) return ZUM_ERROR_OUT_OF_MEMORY;
  return KbSetAlias(gsv, kb, args.user_data, alias.get());
}

StatusCode SaveQuery(GlobalState* gsv, KBHandle* kb, const ZumKBSaveQueryArgs& args) {
  if (args.name == nullptr) return ZUM_ERROR_MISSING_ARGUMENT;
  const bool has_query = args.query != nullptr;
  // A count without a map still counts as a map. With no query, a null map and a count of 2, the
  // request passes the next check and is refused below as a bad argument, not a missing one.
  const bool has_map = args.map != nullptr || args.map_count != 0;
  if (!has_query && !has_map) return ZUM_ERROR_MISSING_ARGUMENT;
  if (has_query && has_map) return ZUM_ERROR_BAD_ARGUMENT;
  if (args.map_count == UINT16_MAX || args.kb_count == UINT16_MAX) return ZUM_ERROR_BAD_ARGUMENT;
  if (has_map && args.map == nullptr) return ZUM_ERROR_BAD_ARGUMENT;
  if (args.kb_count != 0 && args.kbs == nullptr) return ZUM_ERROR_BAD_ARGUMENT;
  const Imported name(kb->session, args.name);
  const Imported parent(kb->session, args.parent);
  if (name.failed() || parent.failed()) return ZUM_ERROR_OUT_OF_MEMORY;
  return KbSaveQuery(gsv, kb, name.get(), parent.get(), args);
}

StatusCode Delete(GlobalState* gsv, KBHandle* kb, const ZumKBDeleteArgs& args) {
  if (IsEmpty(args.name)) return ZUM_ERROR_MISSING_ARGUMENT;
  const Imported name(kb->session, args.name);
  const Imported parent(kb->session, args.parent);
  if (name.failed() || parent.failed()) return ZUM_ERROR_OUT_OF_MEMORY;
  return KbDelete(gsv, kb, name.get(), parent.get());
}

}  // namespace
}  // namespace zum

using namespace zum;

ZumStatus ZumKBOpen(ZumSession session, ZumKB* out, const ZumKBOpenArgs* args) {
  ClearOutput(out);
  return ApiCall(session, args,
                 [&](GlobalState* gsv, SessionHandle* record) { return OpenKb(gsv, record, out, Widened(args)); });
}

ZumStatus ZumKBClose(ZumKB kb) { return ApiCall(kb, KbClose); }

ZumStatus ZumKBSetInfo(ZumKB kb, const ZumKBSetInfoArgs* args) {
  return ApiCall(kb, args, [&](GlobalState* gsv, KBHandle* record) { return SetInfo(gsv, record, *args); });
}

ZumStatus ZumKBGetInfo(ZumKB kb, const ZumKBGetInfoArgs* args, ZumKBGetInfoResult** out) {
  ClearOutput(out);
  return ApiCall(kb, args, [&](GlobalState* gsv, KBHandle* record) { return KbGetInfo(gsv, record, *args, out); });
}

ZumStatus ZumKBGetInfoFree(ZumKBGetInfoResult* result) { return ApiFreeResult(result); }

ZumStatus ZumKBSaveQuery(ZumKB kb, const ZumKBSaveQueryArgs* args) {
  return ApiCall(kb, args, [&](GlobalState* gsv, KBHandle* record) { return SaveQuery(gsv, record, *args); });
}

ZumStatus ZumKBDelete(ZumKB kb, const ZumKBDeleteArgs* args) {
  return ApiCall(kb, args, [&](GlobalState* gsv, KBHandle* record) { return Delete(gsv, record, *args); });
}
