#include "api/frame/message_statuses.h"

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "collection/handles/root.h"
#include "core/base/global_state.h"
#include "core/runtime/builtin_messages.h"
#include "core/runtime/message.h"
#include "messages/channels.h"
#include "messages/collection_work.h"
#include "messages/collections.h"
#include "messages/database.h"
#include "messages/queries.h"
#include "messages/word_index.h"

namespace zum {
namespace {

using enum StatusCategory;

// The code printed as "E<facility>-<group><number>", for those that drivers report and the library does not.
constexpr MessageCode ErrorCode(int facility, int group, int number) {
  return static_cast<MessageCode>(0x8000 | facility << 11 | group << 6 | number);
}

constexpr MessageCode kDiskFull = ErrorCode(3, 0, 5);
constexpr MessageCode kAccessRefused = ErrorCode(3, 0, 33);

struct Row {
  MessageCode code;
  ZumStatus status;
  int priority;
  StatusCategory category;
};

constexpr Row MsgCodeMap[] = {
    {msg::kQuerySyntaxError, ZUM_ERROR_QUERY_SYNTAX, 5, kSession},
    {msg::kQueryNotParsed, ZUM_ERROR_QUERY_SYNTAX, 5, kSession},
    {kDiskFull, ZUM_ERROR_DISK_FULL, 9, kCollection},
    {ErrorCode(3, 0, 22), ZUM_ERROR_COLLECTION_DAMAGED, 10, kCollection},
    {msg::kRecoveryFailed, ZUM_ERROR_COLLECTION_DAMAGED, 10, kCollection},
    {kAccessRefused, ZUM_ERROR_ACCESS_DENIED, 8, kCollection},
    {msg::kOutOfMemory, ZUM_ERROR_OUT_OF_MEMORY, 9, kSession},
    // The query parser's own report of it, which the "Cannot parse the query" that follows does not outweigh.
    {msg::kQueryOutOfMemory, ZUM_ERROR_OUT_OF_MEMORY, 9, kSession},
    {msg::kNoFileHandle, ZUM_ERROR_NO_FILE_HANDLE, 4, kSession},
    {msg::kNoFreeFileNode, ZUM_ERROR_NO_FILE_HANDLE, 4, kSession},
    {msg::kMessageDatabaseFailed, ZUM_ERROR_NO_MESSAGES, 10, kSession},
    {msg::kRecoveryChanged, ZUM_ERROR_RECOVERY, 6, kCollection},
    {msg::kQdbDescriptorNotFound, ZUM_ERROR_COLLECTION_FILES, 5, kCollection},
    {msg::kStyleDddUnread, ZUM_ERROR_COLLECTION_FILES, 5, kCollection},
    {msg::kStyleDidUnread, ZUM_ERROR_COLLECTION_FILES, 5, kCollection},
    {msg::kStylePddUnread, ZUM_ERROR_COLLECTION_FILES, 5, kCollection},
    {ErrorCode(3, 0, 41), ZUM_ERROR_COLLECTION_FILES, 5, kCollection},
    {ErrorCode(3, 0, 42), ZUM_ERROR_COLLECTION_FILES, 5, kCollection},
    {msg::kExpansionTooManyWords, ZUM_EXPANSION_LIMITED, 2, kSearch},
    {ErrorCode(2, 7, 21), ZUM_EXPANSION_LIMITED, 2, kSearch},
    {msg::kWildcardTooManyWords, ZUM_EXPANSION_LIMITED, 2, kSearch},
    {msg::kTooManyOccurrences, ZUM_EXPANSION_LIMITED, 2, kSearch},
    {msg::kPurgeFailed, ZUM_ERROR_COLLECTION_DIRECTORY, 8, kCollection},
    {msg::kCollectionPathTooLong, ZUM_ERROR_PATH_TOO_LONG, 8, kCollection},
    {msg::kKindIsReadOnly, ZUM_ERROR_READ_ONLY_KIND, 8, kCollection},
    {msg::kIndexStoreHalved, ZUM_COUNT_REDUCED, 2, kCollection},
};

// The first row that has `value`, else one of zeros.
Row Find(std::int16_t Row::*column, std::int16_t value) {
  const Row* found =
      std::find_if(std::begin(MsgCodeMap), std::end(MsgCodeMap), [&](const Row& row) { return row.*column == value; });
  return found != std::end(MsgCodeMap) ? *found : Row{};
}

MessageCode ReasonOfFailedOpen(int system_error) {
  switch (system_error) {
    case EPERM:
    case EACCES:
    case EROFS:
      return kAccessRefused;
    case EBADF:
    case ENFILE:
    case EMFILE:
      return msg::kNoFileHandle;
    case ENOMEM:
      return msg::kOutOfMemory;
    case ENOSPC:
      return kDiskFull;
    default:
      return msg::kChannelOpenFailed;
  }
}

}  // namespace

ZumStatus MsgMapCode(ZumStatus current, MessageCode code) {
  const Row earned = Find(&Row::code, code);
  if (earned.status == ZUM_OK) return ZUM_OK;
  return Find(&Row::status, current).priority > earned.priority ? current : earned.status;
}

StatusCategory MsgCodeCategory(ZumStatus status) { return Find(&Row::status, status).category; }

void MsgSetPending(GlobalState* gsv, MessageCode code, int system_error) {
  if (code == msg::kChannelOpenFailed) code = ReasonOfFailedOpen(system_error);
  ZumStatus& pending = gsv->locals->pending_status;
  if (const ZumStatus status = MsgMapCode(pending, code); status != ZUM_OK) pending = status;
}

bool MsgIsHeard(const GlobalState* gsv, MessageLevel level, MessageCode code) {
  if (code == kOk || gsv->messages.callback == nullptr || !MessageLevelIsOn(gsv, level)) return false;
  const RootObject* root = gsv->root;
  // Only the instance's own sink, which it gives its start-up record, is known to do no more than this says.
  if (root == nullptr || gsv->messages.user_data != &root->startup) return true;
  std::uint16_t bit = 0;
  switch (level) {
    case MessageLevel::kApplication1:
      bit = ZUM_LEVEL_APPLICATION1;
      break;
    case MessageLevel::kApplication2:
      bit = ZUM_LEVEL_APPLICATION2;
      break;
    default:
      if (ToNumber(level) < ToNumber(MessageLevel::kFatal) || ToNumber(level) > ToNumber(MessageLevel::kDebug)) {
        return true;
      }
      bit = static_cast<std::uint16_t>(1U << (ToNumber(level) - ToNumber(MessageLevel::kFatal)));
  }
  const ZumStatus pending = gsv->locals->pending_status;
  return (root->output_levels & bit) != 0 || (root->log != nullptr && (root->log_levels & bit) != 0) ||
         (root->in_service && (bit & (ZUM_LEVEL_ERROR | ZUM_LEVEL_WARNING)) != 0) ||
         pending != gsv->locals->notified_status || code == msg::kChannelOpenFailed ||
         MsgMapCode(pending, code) != ZUM_OK;
}

}  // namespace zum
