#include "topic/sets/knowledge_base.h"

#include <string>

#include "core/base/scope_guard.h"
#include "core/runtime/heap.h"
#include "storage/files/file_system.h"
#include "storage/paths/path.h"
#include "storage/paths/temp_names.h"
#include "topic/model/errors.h"
#include "topic/model/topic_state.h"
#include "topic/outline/reader.h"
#include "topic/sets/overlay.h"
#include "topic/sets/stored_set.h"

namespace zum {
namespace {

using enum TopicSetFlag;

constexpr TopicSetFlags kUserMode = kUpdate | kTracked;
constexpr TopicSetFlags kOverlayMode = kCreate | kTracked;

StatusCode ReadStamps(GlobalState* gsv, TopicSet* set, TopicStamps* stamps) {
  *stamps = {};
  ZUM_TRY(TopGetInfo(gsv, set, TopicSetInfo::kMajorStamp, &stamps->major));
  return TopGetInfo(gsv, set, TopicSetInfo::kMinorStamp, &stamps->minor);
}

StatusCode UserSetFile(GlobalState* gsv, const char* path, PathBuffer* file) {
  if (IO_extension(path).empty() || IO_is_dir(path)) return TopSetFileName(gsv, TopicSetRole::kUser, path, file);
  return PathAssign(gsv, path, file);
}

StatusCode RememberPath(GlobalState* gsv, const char* path, const char** kept) {
  const bool given = path != nullptr && *path != '\0';
  const char* copy = given ? HEAP_strdup(gsv, gsv->root_heap, path) : nullptr;
  HEAP_free(gsv, gsv->root_heap, std::exchange(*kept, copy));
  return given && copy == nullptr ? ReportError(gsv, msg::kTopicOutOfMemory, "paths") : kOk;
}

// A user set that was never saved with a backup has its changes only in its file.
StatusCode WriteMissingBackup(GlobalState* gsv, const char* file) {
  TopicSet* old_set = nullptr;
  ZUM_TRY(TdbOpen(gsv, &old_set, file, kUser, true));
  const ScopeGuard close([&] { TdbClose(gsv, old_set); });
  return TopDumpSet(gsv, old_set);
}

StatusCode BuildUserSet(GlobalState* gsv, TopicSet* system_set, const char* file, const char* backup) {
  TopicSet* set = nullptr;
  ZUM_TRY(TdbCreateUser(gsv, &set, system_set, file));
  set->flags.set(kRebuilding);
  MSG_report(gsv, MessageLevel::kStatus, msg::kReadingTopicBackup, backup);
  bool same_stamps = false;
  const StatusCode read = OtlParse(gsv, set, backup, {.compare_stamps = true, .stamps_hold = &same_stamps});
  const StatusCode closed = TdbClose(gsv, set);
  return read != kOk ? read : closed;
}

StatusCode OpenFiles(GlobalState* gsv, const char* system_path, const char* user_path) {
  ZUM_TRY(TopStateInit(gsv));
  TopicState* state = CurrentTopicState(gsv);
  ZUM_TRY(RememberPath(gsv, system_path, &state->system_path));
  ZUM_TRY(RememberPath(gsv, user_path, &state->user_path));

  TopicSet* set = nullptr;
  if (state->system_path != nullptr) ZUM_TRY(TopOpenSystem(gsv, &set, state->system_path, {}, true));
  if (state->user_path == nullptr) return kOk;

  const StatusCode status =
      TopOpenUser(gsv, &set, state->user_path, state->system_set, kUserMode | kCheckStampsQuietly);
  if (status != msg::kTopicMajorStampDiffers && status != msg::kTopicMinorStampDiffers) return status;
  ZUM_TRY(TdbClose(gsv, set));
  return status == msg::kTopicMajorStampDiffers ? kUserSetOfOtherSystem : kUserSetOfOtherRevision;
}

StatusCode ReopenUser(GlobalState* gsv, TopicState* state, bool rebuild) {
  // When this fails the old user set is opened, and its stamps tell whether it can go with the system set.
  if (rebuild) (void)TopRebuildUser(gsv, state->system_set, state->user_path);

  TopicSet* set = nullptr;
  const StatusCode status = TopOpenUser(gsv, &set, state->user_path, state->system_set, kUserMode | kCheckStamps);
  if (status == msg::kTopicMajorStampDiffers) return TdbClose(gsv, state->system_set);
  return status == msg::kTopicMinorStampDiffers ? kOk : status;
}

StatusCode OpenOverlays(GlobalState* gsv, bool rebuild) {
  ZUM_TRY(TopStateInit(gsv));
  TopicState* state = CurrentTopicState(gsv);
  if (state->user_set == nullptr && state->user_path != nullptr) ZUM_TRY(ReopenUser(gsv, state, rebuild));

  if (state->system_set != nullptr) {
    ZUM_TRY(EdtOpen(gsv, &state->system_overlay, state->system_set, kOverlayMode | kSystem | kProtected));
  } else if (state->user_set == nullptr) {
    ZUM_TRY(TdbOpen(gsv, &state->user_set, nullptr, kUser, true));
  }
  if (state->user_set != nullptr) return EdtOpen(gsv, &state->user_overlay, state->user_set, kOverlayMode | kUser);
  return EdtOpen(gsv, &state->user_overlay, state->system_set, kOverlayMode | kSystem);
}

}  // namespace

StatusCode TopOpenSystem(GlobalState* gsv, TopicSet** out, const char* path, TopicSetFlags mode, bool find) {
  *out = nullptr;
  PathBuffer file;
  if ((find && !TopFindSetFile(gsv, TopicSetRole::kSystem, path, &file)) ||
      TdbOpen(gsv, out, find ? file.c_str() : path, mode | kSystem, false) != kOk) {
    return ReportError(gsv, msg::kSystemTopicsNotOpened, path);
  }
  TopicState* state = CurrentTopicState(gsv);
  state->system_set = state->default_set = *out;
  return ReadStamps(gsv, *out, &state->system_stamps);
}

StatusCode TopOpenUser(GlobalState* gsv, TopicSet** out, const char* path, TopicSet* system_set, TopicSetFlags mode) {
  *out = nullptr;
  const bool check = system_set != nullptr && mode.has(kCheckStamps | kCheckStampsQuietly);
  TopicStamps expected;
  PathBuffer file;
  if ((check && ReadStamps(gsv, system_set, &expected) != kOk) || UserSetFile(gsv, path, &file) != kOk ||
      TdbOpen(gsv, out, file.c_str(), mode | kUser, false) != kOk) {
    return ReportError(gsv, msg::kUserTopicsNotOpened, path);
  }
  TopicState* state = CurrentTopicState(gsv);
  state->user_set = state->default_set = *out;
  ZUM_TRY(ReadStamps(gsv, *out, &state->user_stamps));
  if (!check || state->user_stamps == expected) return kOk;

  const auto difference =
      state->user_stamps.major != expected.major ? msg::kTopicMajorStampDiffers : msg::kTopicMinorStampDiffers;
  return mode.has(kCheckStampsQuietly) ? difference.code : ReportError(gsv, difference);
}

StatusCode TopRebuildUser(GlobalState* gsv, TopicSet* system_set, const char* user_path) {
  MSG_report(gsv, MessageLevel::kStatus, msg::kRebuildingUserTopics, user_path);
  PathBuffer file;
  ZUM_TRY(UserSetFile(gsv, user_path, &file));
  const std::string backup = TopBackupName(TopicSetRole::kUser, file);
  if (!IO_path_exists(backup.c_str())) ZUM_TRY(WriteMissingBackup(gsv, file.c_str()));

  PathBuffer temporary;
  ZUM_TRY(IO_tmpname_beside(gsv, file, &temporary));
  ScopeGuard remove([&] { (void)IO_unlink(gsv, temporary.c_str()); });
  ZUM_TRY(BuildUserSet(gsv, system_set, temporary.c_str(), backup.c_str()));
  ZUM_TRY(IO_rename(gsv, temporary.c_str(), file.c_str()));
  remove.dismiss();
  MSG_report(gsv, MessageLevel::kStatus, msg::kUserTopicsRebuilt);
  return kOk;
}

StatusCode TopOpenFiles(GlobalState* gsv, const char* system_path, const char* user_path) {
  const StatusCode status = OpenFiles(gsv, system_path, user_path);
  if (status < 0) TopCloseSets(gsv);
  return status;
}

StatusCode TopOpenEdit(GlobalState* gsv, bool rebuild) {
  if (OpenOverlays(gsv, rebuild) == kOk) return kOk;
  TopCloseSets(gsv);
  return kFailed;
}

StatusCode TopOpenSets(GlobalState* gsv, const char* system_path, const char* user_path) {
  const StatusCode status = TopOpenFiles(gsv, system_path, user_path);
  return status < 0 ? status : TopOpenEdit(gsv, status != kOk);
}

StatusCode TopCloseSets(GlobalState* gsv) {
  TopicState* state = CurrentTopicState(gsv);
  if (state == nullptr) return kOk;
  EdtClose(gsv, std::exchange(state->user_overlay, nullptr));
  EdtClose(gsv, std::exchange(state->system_overlay, nullptr));
  const StatusCode user = TdbClose(gsv, state->user_set);
  const StatusCode system = TdbClose(gsv, state->system_set);
  TopStateClear(gsv);
  return user != kOk ? user : system;
}

}  // namespace zum
