/*
 * Brings an instance up and takes it down again. `GblNew` has `UTL_init` make the global state,
 * then runs `RootBuilder` and the caller's `furnish` under a guard that calls `EndInstance` on
 * failure, so teardown must cope with a root built to any stage. The builder takes its settings
 * from the command line first and from the start record second. `GblFree` ends a running instance
 * through the same `EndInstance`. Messages can arise throughout, which is why the sink's data is
 * moved whenever the record that it reads is about to go.
 */
#include "api/sessions/instance.h"

#include <array>
#include <string_view>
#include <utility>

#include "api/documents/fields.h"
#include "api/frame/call_frame.h"
#include "api/search/search.h"
#include "api/sessions/drivers.h"
#include "api/sessions/language_binding.h"
#include "api/sessions/logging.h"
#include "api/sessions/service.h"
#include "api/sessions/start_request.h"
#include "collection/gateways/services.h"
#include "collection/handles/session.h"
#include "collection/parsers/parser.h"
#include "collection/record/partition_owner.h"
#include "collection/topic_set/session_topic_set.h"
#include "core/base/scope_guard.h"
#include "core/runtime/message.h"
#include "core/runtime/message_sink.h"
#include "core/runtime/message_text.h"
#include "core/runtime/shutdown.h"
#include "core/runtime/sync.h"
#include "engine/services/services.h"
#include "messages/collection_work.h"
#include "storage/files/file_system.h"
#include "storage/files/finder.h"
#include "storage/options/arguments.h"
#include "storage/paths/path.h"
#include "text/documents/pipeline.h"
#include "topic/model/topic_state.h"
#include "topic/sets/session.h"

namespace zum {
namespace {

constexpr char kUnknownInstallation[] = "???";

enum Option { kPrefs, kCwd, kTopicSet, kOutLevel, kLogLevel, kLogFile, kOptionCount };

constexpr std::array<ArgOption, kOptionCount> kOptions = {{
    {'f', "Prefs", ArgType::kText},
    {'d', "CWD", ArgType::kText},
    {kNoLetter, "TopicSet", ArgType::kFileName},
    {'v', "OutLevel", ArgType::kInt},
    {'e', "LogLevel", ArgType::kInt},
    {'l', "LogFile", ArgType::kText},
}};

void GblFindHomeDir(RootObject* root) {
  GlobalState* gsv = root->gsv;
  const std::string_view path = IO_get_install_path(gsv);
  // "/opt/zum/app" gives "/opt/zum", and a path without a separator gives ".". If the copy fails,
  // the root points at a constant instead, so `installation` must not be freed on its own.
  const int separator = IO_last_sep(path);
  const char* copy = HEAP_strdup(gsv, gsv->root_heap, separator >= 0 ? path.substr(0, separator) : ".");
  root->installation = copy != nullptr ? copy : kUnknownInstallation;
}

StatusCode GblStartServices(GlobalState* gsv, const char* preferences_file) {
  ZUM_TRY(KsvOpen(gsv, preferences_file));
  return ServicesStart(gsv);
}

void GblStopServices(GlobalState* gsv) {
  // Teardown also follows a start that failed early, so a missing `kb_session` skips only
  // `ServicesStop`; the topic state is freed either way.
  if (gsv->kb_session != nullptr) ServicesStop(gsv);
  TopStateFree(gsv);
}

// Takes a bare instance to one that can have sessions.
class RootBuilder {
 public:
  RootBuilder(GlobalState* gsv, StartRequest* request) : gsv_(gsv), request_(request), args_(request->args()) {}
  RootBuilder(const RootBuilder&) = delete;
  RootBuilder& operator=(const RootBuilder&) = delete;
  // Runs on every way out of `build`, so texts taken from the options or imported through `map_`
  // end with the builder. Whoever keeps one has to copy it.
  ~RootBuilder() {
    ArgValuesFree(gsv_, kOptions, options_);
    CMAP_close(gsv_, map_);
  }

  StatusCode build() {
    ZUM_TRY(GblLoadDrivers(gsv_, args_.drivers, args_.driver_count));
    // The language's own character map wins; the record's counts only when the language names
    // none.
    const char* own_map = gsv_->language.charmap_name;
    ZUM_TRY(CMAP_open(gsv_, own_map != nullptr ? own_map : args_.character_map, &map_));
    // Parsing reads `argc` and `argv`, so it has to precede `give_back_arguments`. Later steps
    // look only at `options_`.
    if (ARG_parse(gsv_, request_->argc(), request_->argv(), kOptions, options_) != kOk) {
      return ReportFailure(gsv_, msg::kBadCommandArguments);
    }
    request_->give_back_arguments();

    // From here on `gsv->root` is set, and a failure in a later step is undone by `DismantleRoot`.
    // Logging comes next, so that what the remaining steps report can reach the log.
    ZUM_TRY(new_root());
    ZUM_TRY(start_logging());
    ZUM_TRY(set_paths());
    ZUM_TRY(with_text(kPrefs, args_.preferences, [&](const char* file) { return GblStartServices(gsv_, file); }));
    gsv_->gateway_services = &kGatewayStreams;
    gsv_->gateway_fields = &kGatewayFields;
    gsv_->document_reader = &kDocumentReader;
    gsv_->partition_owners = &kCollectionsAsOwners;
    gsv_->search_services = &kSearchesOfCollections;
    ZUM_TRY(QprsBuiltinsNew(root_));
    ZUM_TRY(with_text(kTopicSet, args_.topic_set, [&](const char* directory) { return open_topic_set(directory); }));
    // The hook is given the address of the root's own copy, which `new_root` filled and which
    // lasts as long as the root.
    if (args_.stream_hook != nullptr) ZUM_TRY(LexpipeSetStreamHook(gsv_, DstrWrpAppStream, &root_->stream_hook));
    // Last, because the tasks created here are handed the root, which is complete by now.
    return SvcTasksStart(root_);
  }

 private:
  StatusCode new_root() {
    root_ = HeapNew<RootObject>(gsv_, gsv_->root_heap, HeapColor::kHandle);
    if (root_ == nullptr) return FailWith(gsv_, ZUM_ERROR_OUT_OF_MEMORY);
    root_->type = HandleType::kRoot;
    root_->root = gsv_->root = root_;
    root_->release = [](GlobalState* gsv, Handle*) { return GblFree(gsv->root); };
    root_->gsv = gsv_;
    root_->startup = args_;
    root_->stream_hook = {args_.stream_hook, args_.stream_hook_data};
    // The sink now reads the root's copy of the start record, so it no longer depends on the
    // caller's record once `GblNew` has returned.
    if (request_->has_sink()) MSG_set_callback(gsv_, MsgSink, &root_->startup);
    GblFindHomeDir(root_);
    return kOk;
  }

  // Gives `use` the option's text, else the record's; null when that is empty.
  StatusCode with_text(Option option, const char* field, FunctionRef<StatusCode(const char*)> use) {
    const ScopedImport imported(gsv_, map_, field);
    if (imported.failed()) return FailWith(gsv_, ZUM_ERROR_OUT_OF_MEMORY);
    // A given option wins even when it is empty: with an empty LogFile option and "a.log" in the
    // record, `use` gets null and not "a.log".
    const char* text = options_[option].given ? options_[option].text : imported.get();
    return use(text != nullptr && *text != '\0' ? text : nullptr);
  }

  std::uint16_t levels(Option option, std::uint16_t field) const {
    // 0 means "not set" at both stages. An option of 0 with a field of 5 gives 5; with both at 0
    // the default applies.
    const auto asked = static_cast<std::uint16_t>(options_[option].number);
    if (asked != 0) return asked;
    return field != 0 ? field : std::uint16_t{ZUM_LEVELS_DEFAULT};
  }

  StatusCode start_logging() {
    return with_text(kLogFile, args_.log_file, [&](const char* file) {
      return GblSetLogging(root_, levels(kOutLevel, args_.output_levels), levels(kLogLevel, args_.log_levels), file);
    });
  }

  StatusCode set_paths() {
    // The record's path counts only while the instance has no data path. Otherwise null goes to
    // `SetDataPath`, which leaves the path alone and just renews the root's text.
    const ScopedImport data_path(gsv_, map_, IO_get_data_path(gsv_) == nullptr ? args_.data_path : nullptr);
    if (data_path.failed()) return FailWith(gsv_, ZUM_ERROR_OUT_OF_MEMORY);
    ZUM_TRY(SetDataPath(root_, data_path.get()));
    return options_[kCwd].given ? IO_chdir(gsv_, options_[kCwd].text) : kOk;
  }

  StatusCode open_topic_set(const char* directory) {
    if (directory == nullptr) return kOk;
    // Only a start from the command line makes a missing directory, with a warning, and opens the
    // set with `kKeep`.
    if (!request_->command_line()) return TopicSetOpen(root_, directory, MissingTopicSet::kDrop);
    if (!IO_is_dir(directory)) {
      MSG_report(gsv_, MessageLevel::kWarning, msg::kTopicSetDirectoryMade, directory);
      ZUM_TRY(IO_mkdir(gsv_, directory));
    }
    return TopicSetOpen(root_, directory, MissingTopicSet::kKeep);
  }

  GlobalState* gsv_;
  StartRequest* request_;
  const ZumSessionNewArgs& args_;
  RootObject* root_ = nullptr;
  CMap* map_ = nullptr;
  std::array<ArgValue, kOptionCount> options_;
};

// The root may be only half built. Its small texts and its retired handles go with the root heap.
void DismantleRoot(RootObject* root) {
  GlobalState* gsv = root->gsv;
  // Run again once the tasks have stopped, since releasing sessions and ending tasks may retire
  // further handles.
  SysDeferredFreeAll(root);
  // The front is fetched anew each time, so the loop relies on `release` taking the session off
  // the list.
  while (SessionHandle* session = root->sessions.front())
    session->release(gsv, session);
  // Background tasks work on the root's collections, so they must be gone before those are freed.
  SvcTasksStop(root);
  SysDeferredFreeAll(root);
  ObjVectorFree(gsv, &root->collections);
  ObjVectorFree(gsv, &root->knowledge_bases);

  TopicSetClose(root);
  QprsBuiltinsFree(root);
  GblStopServices(gsv);
  // Must happen while `gsv->root` is still set, because the language forwarders find their driver
  // through it. Logging ends after it, so that the steps above can still log.
  LngUnbind(root);
  EndLogging(root);
}

void EndInstance(GlobalState* gsv, StatusCode status) {
  ZumSessionNewArgs startup{};
  if (RootObject* root = gsv->root) {
    DismantleRoot(root);
    // The sink's data lies inside the root. This local copy takes its place before the root is
    // deleted and lives until `UTL_term` returns, so closing messages still reach the application.
    startup = root->startup;
    if (gsv->messages.callback == MsgSink) MSG_set_callback(gsv, MsgSink, &startup);
    // `gsv->root` becomes null before the deletion starts, so a message that comes meanwhile takes
    // the sink's path without a root.
    HeapDelete(gsv, gsv->root_heap, std::exchange(gsv->root, nullptr));
  }
  UTL_term(gsv, status);
}

}  // namespace

ZumStatus GblNew(ZumSessionNewArgs* args, FunctionRef<StatusCode(RootObject*)> furnish) {
  StartRequest request(args);
  InitOptions options = request.init_options();
  GlobalState* gsv = nullptr;
  const StatusCode warning = UTL_init(&gsv, request.argc(), request.argv(), &options);
  // The null state decides whether the start failed. With a state present, the status is only a
  // warning, except for `kNoMessageDatabase`.
  if (gsv == nullptr) return ZUM_ERROR;
  ScopeGuard undo([gsv] { EndInstance(gsv, kFailed); });
  if (warning == kNoMessageDatabase) return ZUM_ERROR_NO_MESSAGES;
  if (SEM_init(gsv, &gsv->ApiLock, 1) != kOk) return ZUM_ERROR;

  ApiEntry entry(gsv);
  // Locals are destroyed in reverse order. On failure this guard first dismisses `entry`, and then
  // `undo` ends the instance; on success both guards are disarmed and `entry` ends in its usual
  // way.
  ScopeGuard stay([&] { entry.dismiss(); });
  StatusCode status = RootBuilder(gsv, &request).build();
  if (status == kOk) status = furnish(gsv->root);
  const ZumStatus result = SysCallResult(gsv, status);
  if (status != kOk) return result;
  stay.dismiss();
  undo.dismiss();
  return ZUM_OK;
}

StatusCode GblFree(RootObject* root) {
  if (InCallback(root->gsv)) return ZUM_ERROR_IN_CALLBACK;
  EndInstance(root->gsv, kOk);
  return kOk;
}

StatusCode SetDataPath(RootObject* root, const char* text) {
  GlobalState* gsv = root->gsv;
  if (text != nullptr && IO_set_data_path(gsv, text) < kOk) return kFailed;
  // Read back from the instance rather than taken from `text`, so a null `text` works too. The old
  // text is freed only once the new one exists, so running out of memory leaves `data_path` valid.
  char* joined = IO_path_join(gsv, IO_get_data_path(gsv));
  if (joined == nullptr) return FailWith(gsv, ZUM_ERROR_OUT_OF_MEMORY);
  if (char* old = std::exchange(root->data_path, joined)) HEAP_free_huge(gsv, gsv->root_heap, old);
  return kOk;
}

}  // namespace zum
