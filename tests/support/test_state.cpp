#include "support/test_state.h"

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/runtime/heap_admin.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "core/runtime/message_text.h"
#include "core/runtime/shutdown.h"
#include "core/runtime/sync.h"
#include "core/startup/state_builder.h"
#include "storage/channels/channel_layer.h"
#include "storage/config/value_types.h"
#include "storage/database/registry.h"
#include "storage/files/finder.h"
#include "storage/files/locks.h"
#include "storage/options/preferences.h"
#include "storage/paths/find_state.h"
#include "storage/streams/file_services.h"
#include "support/catalogue_store.h"
#include "text/filters/filter.h"

namespace zum::test {
namespace {

constexpr std::uint16_t kAllLevels = 0xFFFF;

void Record(GlobalState*, void* messages, MessageLevel level, MessageCode code, const char*, const char* text) {
  static_cast<std::vector<RecordedMessage>*>(messages)->push_back({level, code, text});
}

StatusCode EndHeapsAndCountLeaks(GlobalState* gsv) {
  HEAP_list_term(gsv);
  EXPECT_EQ(gsv->memory.live_allocs - 1, 0) << "blocks of the memory layer have leaked; was a heap not destroyed?";
  return kOk;
}

void Require(StatusCode status, const TestState& state) {
  if (status != kOk) throw std::runtime_error("the test state did not start: " + state.text());
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const RecordedMessage& message) {
  return out << "[level " << ToNumber(message.level) << ", code " << message.code << "] " << message.text;
}

const char* InstallationPath() { return ZUM_HOME; }

TestState::TestState(const TestOptions& options) {
  const CoreOptions core = {.multithread = options.threads,
                            .debug = options.debug,
                            .message_callback = Record,
                            .message_user_data = &messages_};
  Require(BuildCoreState(core, UpperCleanups{.channels = QCT_term, .preferences = PREF_term}, &gsv_), *this);
  std::replace(gsv_->cleanups.begin(), gsv_->cleanups.end(), &HEAP_list_term, &EndHeapsAndCountLeaks);
  MSG_set_levels(gsv_, kAllLevels);
  gsv_->message_store = CatalogueStore();
  Require(MSG_open_db(gsv_), *this);

  Require(IO_find_init(gsv_), *this);
  Require(QCT_init(gsv_, options.max_open_files, options.cache_blocks), *this);
  Require(QDB_registry_init(gsv_), *this);
  gsv_->file_services = FileServiceTable();
  Require(IO_find_dirs(gsv_, nullptr, nullptr, InstallationPath()), *this);
  UTL_push_cleanup(gsv_, IO_unlock_all);
  Require(FltCacheInit(gsv_), *this);
  UTL_push_cleanup(gsv_, FltCacheTerm);
  Require(CDB_types_init(gsv_), *this);
  Require(PREF_init(gsv_), *this);
  StartTasks(gsv_);
  Require(SEM_init(gsv_, &gsv_->ApiLock, 1), *this);
  gsv_->state = RunState::kStarted;
}

TestState::~TestState() {
  UTL_term(gsv_, kSilentShutdown);
  for (const RecordedMessage& message : messages_) {
    if (message.text.starts_with("Internal error")) ADD_FAILURE() << "not taken by the test: " << message.text;
  }
}

std::vector<MessageCode> TestState::codes() const {
  std::vector<MessageCode> codes;
  for (const RecordedMessage& message : messages_)
    codes.push_back(message.code);
  return codes;
}

bool TestState::reported(MessageCode code) const {
  return std::any_of(messages_.begin(), messages_.end(), [&](const auto& message) { return message.code == code; });
}

std::string TestState::text_of(MessageCode code) const {
  const auto found =
      std::find_if(messages_.rbegin(), messages_.rend(), [&](const auto& message) { return message.code == code; });
  return found != messages_.rend() ? found->text : "";
}

std::string TestState::text() const {
  std::string all;
  for (const RecordedMessage& message : messages_)
    all += message.text + "\n";
  return all;
}

std::vector<MessageCode> TestState::take_codes() {
  std::vector<MessageCode> taken = codes();
  clear_messages();
  return taken;
}

std::string TestState::take_text() {
  std::string taken = text();
  clear_messages();
  return taken;
}

std::size_t TestState::blocks_in_use() const { return HeapBlocksInUse(gsv_); }

}  // namespace zum::test
