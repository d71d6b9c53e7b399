/*
 * Starts the document lists, assists and partitions for the first user that needs them, and ends
 * them by closing the knowledge-base session. The session's `KsvServices` holds the shared state,
 * a count of users and the flag `started`. `StartAll` hands each clean-up to the session, so one
 * `KsvClose` undoes a whole start as well as a failed one.
 */
#include "engine/services/services.h"

#include "core/base/global_state.h"
#include "core/runtime/message.h"
#include "engine/doclist/kinds.h"
#include "engine/doclist/tfields.h"
#include "engine/partition/partition_set.h"
#include "engine/postings/cursor.h"
#include "engine/retrieval/result_key.h"
#include "engine/retrieval/retrieval.h"
#include "storage/options/preferences.h"
#include "topic/programs/assists.h"
#include "topic/sets/session.h"

namespace zum {
namespace {

/// Each clean-up is registered before its service starts, so that it also ends one that started only halfway.
StatusCode StartAll(GlobalState* gsv) {
  const char* directory = PREF_get(gsv, "part_index").text;
  ZUM_TRY(KsvOnClose(gsv, DlfdTerm));
  ZUM_TRY(KsvOnClose(gsv, FwKeptRoomsFree));
  ZUM_TRY(FwKeptRoomsStart(gsv));
  ZUM_TRY(KsvOnClose(gsv, DlstCleanup));
  ZUM_TRY(DlstRegisterKinds(gsv, kResultKeyDriver));
  ZUM_TRY(KsvOnClose(gsv, AssistFree));
  ZUM_TRY(AssistOpenPdd(gsv, PrtNamesDirectory(directory) ? directory : nullptr));
  ZUM_TRY(KsvOnClose(gsv, PrtSetFree));
  // The last registered ends first: a retrieval must not outlive the partitions that it searches.
  ZUM_TRY(KsvOnClose(gsv, PretReleaseAll));
  return PrtSetLoad(gsv, {.directory = directory,
                          .file_list = PREF_get(gsv, "_part_list").text,
                          .open_mode = PrtOpenMode::kSystemTopics | PrtOpenMode::kUserTopics});
}

}  // namespace

StatusCode ServicesStart(GlobalState* gsv, ServicesUser user) {
  KsvServices* services = KsvServicesOf(gsv);
  if (services == nullptr) return MSG_internal(gsv, kInternalError, "Services without a knowledge-base session");
  // One bit per user number: `kLibrary` sets 0x0002, `kTopicsOnly` 0x0200. A repeated user raises
  // the count but adds no bit.
  services->users |= static_cast<std::uint16_t>(1U << ToNumber(user));
  ++services->user_count;
  // A topics-only user leaves `started` clear, so that a library user who comes later still starts
  // the services.
  if (services->started || user == ServicesUser::kTopicsOnly) return kOk;

  services->started = true;
  if (StartAll(gsv) == kOk) return kOk;
  KsvClose(gsv);
  return kFailed;
}

StatusCode ServicesStop(GlobalState* gsv) {
  KsvServices* services = KsvServicesOf(gsv);
  // With two users counted, the first stop leaves 1 and returns kOk; the second reaches 0 and
  // closes.
  return services != nullptr && --services->user_count <= 0 ? KsvClose(gsv) : kOk;
}

}  // namespace zum
