// Changing a session, and through it the instance.
#include <algorithm>
#include <array>
#include <cstdint>

#include "api/sessions/drivers.h"
#include "api/sessions/instance.h"
#include "api/sessions/logging.h"
#include "api/sessions/sessions.h"
#include "collection/service/service.h"
#include "core/runtime/message_text.h"
#include "messages/date_texts.h"
#include "storage/channels/open_file_cache.h"
#include "storage/dates/date_format.h"
#include "storage/options/preferences.h"

namespace zum {
namespace {

// Either of these in place of a date format restores the default one.
constexpr std::intptr_t kRestoreDefaultFormat = -1;
constexpr std::intptr_t kRestoreDefaultFormatToo = -2;

// The marker count ZUM_NO_HANDLES empties the list and is tested first, so `handles` is not looked
// at with it. Any other negative count, or a null array, is refused before the list changes.
template <typename Object>
StatusCode SetList(GlobalState* gsv, HandleVector<typename Object::Record>* list, std::int16_t count,
                   Object* const* handles) {
  if (count == ZUM_NO_HANDLES) return ObjVectorSet(gsv, list, handles, 0);
  if (count < 0 || handles == nullptr) return FailWith(gsv, ZUM_ERROR_BAD_ARGUMENT);
  return ObjVectorSet(gsv, list, handles, count);
}

// The data path and logging go to the root and the debug flags to the global state, so a change
// made through one session holds for the whole instance. Both texts are imported before anything
// is set, so running out of memory there changes nothing.
StatusCode SetShared(SessionHandle* session, const ZumSessionSetInfoArgs& args) {
  GlobalState* gsv = SesGlobalState(session);
  const ScopedImport data_path(gsv, session->character_map, args.data_path);
  const ScopedImport log_file(gsv, session->character_map, args.log_file);
  if (data_path.failed() || log_file.failed()) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  if (data_path.get() != nullptr) ZUM_TRY(SetDataPath(session->root, data_path.get()));
  ZUM_TRY(GblSetLogging(session->root, args.output_levels, args.log_levels, log_file.get()));
  // Replaces the whole set of flags and does not add to it. 0 means no change, so this call cannot
  // clear the last flag.
  if (args.debug != 0) gsv->debug = DebugFlags::from_bits(args.debug);
  return kOk;
}

// Works by pressure: it reserves file slots one at a time until the cache refuses, then hands back
// exactly as many as were granted.
void CloseCachedFiles(GlobalState* gsv) {
  std::int32_t reserved = 0;
  while (QDEV_reserve(gsv, 1) == kOk)
    ++reserved;
  QDEV_reserve(gsv, -reserved);
}

StatusCode SetDateFormat(SessionHandle* session, const char* preference, const char* format) {
  if (format == nullptr) return kOk;
  GlobalState* gsv = SesGlobalState(session);
  DT_reset_export_format(gsv);
  const auto marker = reinterpret_cast<std::intptr_t>(format);
  // The markers are pointer values and not texts, so they must be recognised before the import
  // below reads through the pointer.
  if (marker == kRestoreDefaultFormat || marker == kRestoreDefaultFormatToo) {
    std::array<char, kMessageSize> text{};
    return PREF_set(gsv, preference, MSG_text_into(gsv, msg::kDefaultDateFormat, text.data()));
  }
  const ScopedImport text(gsv, session->character_map, format);
  return text.failed() ? FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY) : PREF_set(gsv, preference, text.get());
}

}  // namespace

StatusCode SetDefaults(SessionHandle* session, std::int16_t collection_count, const ZumCollection* collections,
                       std::int16_t kb_count, const ZumKB* kbs) {
  GlobalState* gsv = SesGlobalState(session);
  if (collection_count != 0) ZUM_TRY(SetList(gsv, &session->default_collections, collection_count, collections));
  // A count of 0 has to leave here, since the reversal below would otherwise turn round a list
  // that was only meant to be kept.
  if (kb_count == 0) return kOk;
  ZUM_TRY(SetList(gsv, &session->default_knowledge_bases, kb_count, kbs));
  // Handles given as A, B, C are kept as C, B, A.
  std::reverse(session->default_knowledge_bases.begin(), session->default_knowledge_bases.end());
  return kOk;
}

// Null and zero members leave their setting as it is. The steps run in order and the first failure
// ends the call, with the earlier changes still in force.
StatusCode SesSetInfo(SessionHandle* session, const ZumSessionSetInfoArgs& args) {
  GlobalState* gsv = SesGlobalState(session);
  ZUM_TRY(SetShared(session, args));
  if (args.notice_mask != 0) session->notice_mask = args.notice_mask;
  if (args.default_parser != nullptr) session->default_parser = args.default_parser;
  if (args.user_data != nullptr) session->user_data = args.user_data;
  ZUM_TRY(SetDefaults(session, args.collection_count, args.collections, args.kb_count, args.kbs));

  if (args.service_request == ZUM_CLOSE_CACHED_FILES) CloseCachedFiles(gsv);
  if (args.service_request == ZUM_REFRESH_COLLECTIONS) MultNextWakeup(gsv, session->root);
  ZUM_TRY(RegisterDrivers(gsv, args.drivers, args.driver_count));
  ZUM_TRY(SetDateFormat(session, "datefmt", args.date_format));
  return SetDateFormat(session, "date_export", args.date_export_format);
}

}  // namespace zum
