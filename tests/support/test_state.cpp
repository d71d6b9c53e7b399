/*
 * Runs a whole instance for one test, collects what it reports and checks at shutdown what it left
 * behind. The constructor hands UTL_init the address of messages_, and Record appends to that
 * vector whenever the instance reports something. The query methods read the vector; the take
 * methods also empty it, which decides what the destructor still finds there.
 */
#include "support/test_state.h"

#include <algorithm>
#include <stdexcept>

#include <gtest/gtest.h>

#include "core/runtime/heap_admin.h"
#include "core/runtime/memory.h"
#include "core/runtime/message.h"
#include "core/runtime/shutdown.h"
#include "core/runtime/sync.h"
#include "storage/startup/startup.h"
#include "text/startup/text_layer.h"

namespace zum::test {
namespace {

constexpr std::uint16_t kAllLevels = 0xFFFF;

void Record(GlobalState*, void* messages, MessageLevel level, MessageCode code, const char*, const char* text) {
  static_cast<std::vector<RecordedMessage>*>(messages)->push_back({level, code, text});
}

// Runs in place of HEAP_list_term, which it calls first, so blocks that the heaps give back are
// not counted. One live block may remain: with 3 still live, the failure shows 2.
StatusCode EndHeapsAndCountLeaks(GlobalState* gsv) {
  HEAP_list_term(gsv);
  EXPECT_EQ(gsv->memory.live_allocs - 1, 0) << "blocks of the memory layer have leaked; was a heap not destroyed?";
  return kOk;
}

// Throws because the ASSERT macros cannot be used in a constructor; the text carries the messages
// recorded up to the failure.
void Require(StatusCode status, const TestState& state) {
  if (status != kOk) throw std::runtime_error("the test state did not start: " + state.text());
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const RecordedMessage& message) {
  return out << "[level " << ToNumber(message.level) << ", code " << message.code << "] " << message.text;
}

const char* InstallationPath() { return ZUM_HOME; }

TestState::TestState(const TestOptions& options) {
  InitOptions init = {.multithread = options.threads,
                      .max_open_files = options.max_open_files,
                      .cache_blocks = options.cache_blocks,
                      .debug = options.debug,
                      .common_directory = InstallationPath(),
                      .strictness = Strictness::kStopAtWarning,
                      .message_callback = Record,
                      .message_user_data = &messages_,
                      .start_upper_layers = StartTextLayer};
  Require(UTL_init(&gsv_, nullptr, nullptr, &init), *this);
  // Drops the messages of a successful start, so that a test sees only its own. Require has to
  // come first, as it quotes them.
  clear_messages();
  // Swapping the entry where it stands keeps the order of the cleanups.
  std::replace(gsv_->cleanups.begin(), gsv_->cleanups.end(), &HEAP_list_term, &EndHeapsAndCountLeaks);
  MSG_set_levels(gsv_, kAllLevels);
  Require(SEM_init(gsv_, &gsv_->ApiLock, 1), *this);
}

TestState::~TestState() {
  // Shutdown comes before the loop, so that an internal error reported during it is found too.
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
  // Searches from the back: with codes 5, 7, 5 the third message is the one found.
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
