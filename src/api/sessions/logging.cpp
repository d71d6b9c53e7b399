/*
 * Sends each message of an instance to those who should hear of it. `GblSetLogging` keeps one mask
 * for the application and one for the log file, and `MsgApplyMasks` has the core report whatever
 * either wants. `MsgSink` then composes the line and tests the masks again for each receiver: the
 * collection's log during service, the application's callback, an error notice and the log file.
 * Without a root, before it is made or after it is gone, only the callback is served. Writing to a
 * log is silenced, so that its own messages do not come back into the sink.
 */
#include "api/sessions/logging.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "api/frame/message_statuses.h"
#include "api/search/notices.h"
#include "collection/handles/records.h"
#include "collection/handles/session.h"
#include "collection/status/collection_log.h"
#include "collection/status/notices.h"
#include "core/base/scope_guard.h"
#include "core/dates/clock.h"
#include "core/runtime/heap.h"
#include "core/runtime/message.h"
#include "core/runtime/message_text.h"
#include "core/strings/strings.h"
#include "core/tasks/gate.h"
#include "storage/dates/date_format.h"
#include "storage/paths/path_buffer.h"
#include "storage/streams/output.h"

namespace zum {
namespace {

/// What a collection's log shows in front of a message's line, which holds the message's own code.
constexpr int kLogEntryCode = 1;

constexpr std::size_t kLongestCharacter = 4;

// Joins the core's `level` to the public `bit` that the masks use. Names are padded to seven
// characters to line up the text after them, except for debug, which has a format of its own.
struct Level {
  MessageLevel level;
  std::uint16_t bit;
  const char* name;
  bool bare;  // The application gets the text without level, code and title.
};

// Has its own constant because `LevelOf` also falls back on it for a level that the table lacks.
constexpr Level kErrorLevel = {MessageLevel::kError, ZUM_LEVEL_ERROR, "Error  ", false};
constexpr Level kLevels[] = {
    {MessageLevel::kFatal, ZUM_LEVEL_FATAL, "Fatal  ", false},
    kErrorLevel,
    {MessageLevel::kWarning, ZUM_LEVEL_WARNING, "Warn   ", false},
    {MessageLevel::kStatus, ZUM_LEVEL_STATUS, "Status ", true},
    {MessageLevel::kInfo, ZUM_LEVEL_INFO, "Info   ", true},
    {MessageLevel::kVerbose, ZUM_LEVEL_VERBOSE, "Verbose", true},
    {MessageLevel::kDebug, ZUM_LEVEL_DEBUG, "Dbg", false},
    {MessageLevel::kApplication1, ZUM_LEVEL_APPLICATION1, "App    ", true},
    {MessageLevel::kApplication2, ZUM_LEVEL_APPLICATION2, "App    ", true},
};

const Level& LevelOf(MessageLevel level) {
  const Level* found =
      std::find_if(std::begin(kLevels), std::end(kLevels), [&](const Level& row) { return row.level == level; });
  return found != std::end(kLevels) ? *found : kErrorLevel;
}

SessionHandle* ConcernedSession(const GlobalState* gsv) {
  const TaskLocals& locals = *gsv->locals;
  SessionHandle* session = gsv->root->default_session;
  // The search is looked at last and so wins over the collection, which wins over the default
  // session. The result can be null, as callers check.
  if (locals.collection != nullptr) session = ToApp(locals.collection)->session;
  if (locals.search != nullptr) session = ToApp(locals.search)->session;
  // A collection's task may outlast the session that closed the collection.
  return gsv->root->sessions.contains(session) ? session : gsv->root->default_session;
}

void MsgToApp(GlobalState* gsv, const ZumSessionNewArgs& startup, std::uint16_t level, const char* text) {
  if (startup.message_callback == nullptr) return;
  auto message = SizedRecord<ZumMessageArgs>();
  message.text = text;
  message.level = level;

  // Leaves room for characters that grow to four bytes in conversion. It is declared out here
  // because `message.text` may point to it until the callback returns; an application that wants
  // the text longer must copy it.
  std::array<char, kMessageLineSize * kLongestCharacter> converted{};
  if (gsv->root != nullptr) {
    SessionHandle* session = ConcernedSession(gsv);
    message.session = session;
    message.status = gsv->locals->pending_status;
    message.timed = gsv->root->timed ? 1 : 0;
    message.collection = ToApp(gsv->locals->collection);
    message.search = ToApp(gsv->locals->search);
    // If there is no session or the conversion yields nothing, the unconverted text set above is
    // sent.
    if (session != nullptr &&
        CMAP_export_into(gsv, session->character_map, converted.data(), text, converted.size()) > 0) {
      message.text = converted.data();
    }
  }
  XcbCall(gsv, startup.message_callback, startup.message_data, &message);
}

void NotifySession(GlobalState* gsv, SessionHandle* session, ZumStatus status) {
  if (session == nullptr || session->callback == nullptr || (session->notice_mask & ZUM_NOTICE_ERROR) == 0) return;
  auto notice = SizedRecord<ZumSessionStatusArgs>();
  notice.session = session;
  notice.status = status;
  notice.notice = ZUM_NOTICE_ERROR;
  XcbCall(gsv, session->callback, session->callback_data, &notice);
}

void MsgNotifyError(GlobalState* gsv, ZumStatus status) {
  SessionHandle* session = ConcernedSession(gsv);
  // The category of the status picks one receiver. A collection or search status without such an
  // object in the task's locals gives no notice.
  const StatusCategory category = MsgCodeCategory(status);
  if (category == StatusCategory::kSession) NotifySession(gsv, session, status);
  if (category == StatusCategory::kCollection && gsv->locals->collection != nullptr) {
    SendCollectionNotice(gsv, gsv->locals->collection, {.status = status, .kind = ZUM_NOTICE_ERROR});
  }
  if (category == StatusCategory::kSearch && gsv->locals->search != nullptr) {
    SendSearchError(gsv, gsv->locals->search, status);
  }
}

void WriteLog(RootObject* root, std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  // A failed write that reported itself would otherwise lead back here through `MsgSink`.
  const ScopedSilence silence(root->gsv);
  static_cast<void>(OSTR_puts(root->gsv, root->log, line));
}

void CloseLog(RootObject* root) { OSTR_close(root->gsv, std::exchange(root->log, nullptr)); }

StatusCode OpenLog(RootObject* root) {
  GlobalState* gsv = root->gsv;
  std::array<char, kMaxPath + 1> name{};
  // The template may hold date parts, which are filled in at each opening. If formatting fails,
  // the template itself serves as the name.
  if (DT_format(gsv, root->log_template, DT_now(gsv), name.data(), name.size()) < kOk) {
    STR_copy(gsv, name.data(), root->log_template, name.size());
  }
  OutputFlags flags = OutputFlag::kFlushLines | OutputFlag::kStampLines;
  // A change of levels must not cost the lines that were written before it.
  flags.set(OutputFlag::kAppend, root->log_name != nullptr && std::strcmp(root->log_name, name.data()) == 0);

  HEAP_free(gsv, gsv->root_heap, std::exchange(root->log_name, HEAP_strdup(gsv, gsv->root_heap, name.data())));
  if (root->log_name == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  return OSTR_open_file(gsv, root->log_name, flags, &root->log);
}

}  // namespace

// `MsgIsHeard` tells, before a message is composed, whether any of this would come of it: whatever the sink comes to do
// with a message, that must learn of too.
void MsgSink(GlobalState* gsv, void* startup, MessageLevel level, MessageCode code, const char* title,
             const char* text) {
  // Saved before anything here can change it: `MsgSetPending` needs the value as it was, and the
  // guard gives it back to the code that reported the message.
  const int system_error = errno;
  const ScopeGuard keep_errno([system_error] { errno = system_error; });
  RootObject* root = gsv->root;
  if (root != nullptr) MsgSetPending(gsv, code, system_error);

  const Level& kind = LevelOf(level);
  std::array<char, kMessageLineSize> line{};
  if (level == MessageLevel::kDebug) {
    STR_snprintf(gsv, line.data(), line.size(), "%s: %s", kind.name, text);
  } else {
    STR_snprintf(gsv, line.data(), line.size(), "%s %s (%s): %s", kind.name, MSG_code_string(gsv, code), title, text);
  }

  if (root != nullptr && root->in_service && (kind.bit & (ZUM_LEVEL_ERROR | ZUM_LEVEL_WARNING)) != 0) {
    const ScopedSilence silence(gsv);
    LogWrite(gsv, kLogEntryCode, "msg", line.data());
  }
  // Without a root there are no masks yet, so everything goes to the application.
  if (root == nullptr || (root->output_levels & kind.bit) != 0) {
    MsgToApp(gsv, *static_cast<const ZumSessionNewArgs*>(startup), kind.bit, kind.bare ? text : line.data());
  }
  if (root == nullptr) return;

  const ZumStatus status = gsv->locals->pending_status;
  // A status is notified once while it stays pending. Statuses E, E, OK, E over four messages give
  // notices at the first and the fourth, because OK resets `notified_status`.
  if (status != ZUM_OK && status != gsv->locals->notified_status) MsgNotifyError(gsv, status);
  gsv->locals->notified_status = status;
  if (root->log != nullptr && (root->log_levels & kind.bit) != 0) WriteLog(root, line.data());
}

void MsgApplyMasks(GlobalState* gsv, std::uint16_t output_levels, std::uint16_t log_levels) {
  std::uint16_t reported = 0;
  for (const Level& row : kLevels) {
    // Masks and `MessageLevel` number the levels separately, so the shift uses the level and not
    // the mask's bit. If output wants errors and the log wants info, both are reported, and the
    // sink sorts them out.
    if (((output_levels | log_levels) & row.bit) != 0) reported |= 1U << ToNumber(row.level);
  }
  MSG_set_levels(gsv, reported);
}

StatusCode GblSetLogging(RootObject* root, std::uint16_t output_levels, std::uint16_t log_levels, const char* file) {
  GlobalState* gsv = root->gsv;
  // Fatal messages stay on whatever mask is given, so the application cannot turn them off here.
  if (output_levels != 0) root->output_levels = output_levels | ZUM_LEVEL_FATAL;
  if (log_levels != 0) root->log_levels = log_levels;
  MsgApplyMasks(gsv, root->output_levels, root->log_levels);
  // Nothing that concerns the log was given, so an open log stays as it is.
  if (log_levels == 0 && file == nullptr) return kOk;

  CloseLog(root);
  // Forgetting `log_name` makes any given file a fresh log, even one of the same name, whereas a
  // change of levels alone keeps the name and appends. `file` must not be the root's own
  // `log_template` or `log_name`, which are freed here before the copy is made.
  if (file != nullptr) EndLogging(root);
  if (file != nullptr && *file != '\0') {
    root->log_template = HEAP_strdup(gsv, gsv->root_heap, file);
    if (root->log_template == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  }
  // An empty `file`, or levels given while there is no template, leave nothing to open, which is
  // no failure.
  return root->log_template != nullptr ? OpenLog(root) : kOk;
}

void EndLogging(RootObject* root) {
  GlobalState* gsv = root->gsv;
  // Each member is null afterwards, so `DismantleRoot` can call this whether or not a log was ever
  // opened.
  CloseLog(root);
  HEAP_free(gsv, gsv->root_heap, std::exchange(root->log_template, nullptr));
  HEAP_free(gsv, gsv->root_heap, std::exchange(root->log_name, nullptr));
}

}  // namespace zum
