/*
 * Owns one session for a test and records the messages that the library reports. `Record` is the
 * callback and gets the object's address as its data, so the object has to outlive the session.
 * `mutex_` guards the recorded messages, as the callback may run while the test reads them. The
 * destructor closes the session before it checks the messages, so those of the shutdown count too.
 */
#include "support/session_fixture.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "collection/handles/session.h"
#include "core/runtime/heap_admin.h"
#include "support/test_state.h"

namespace zum::test {

TestSession::TestSession(bool threads, const Adjust& adjust) {
  auto args = ZUM_RECORD_INIT(ZumSessionNewArgs);
  args.installation = InstallationPath();
  args.threaded = threads ? ZUM_YES : ZUM_NO;
  args.message_callback = Record;
  args.message_data = this;
  if (adjust) adjust(args);
  start_status_ = ZumSessionNew(&session_, &args);
  if (session_ == nullptr && !adjust) throw std::runtime_error("the session did not start: " + complaints());
  if (session_ != nullptr) gsv_ = session_->root->gsv;
}

TestSession::~TestSession() {
  // The hook may refer to locals of the test that are already gone, while closing can still report
  // messages.
  on_message = nullptr;
  close();
  EXPECT_FALSE(reported("Internal error")) << complaints();
  EXPECT_THAT(complaints(), ::testing::Not(::testing::ContainsRegex("Message .* Missing")));
}

void TestSession::close() {
  if (session_ == nullptr) return;
  // `release` clears the pointer first, so a second `close`, or the destructor's, returns at once.
  EXPECT_EQ(ZumSessionFree(release()), ZUM_OK);
}

ZumSession TestSession::release() { return std::exchange(session_, nullptr); }

ZumSession TestSession::spawn() const {
  const auto args = ZUM_RECORD_INIT(ZumSessionSpawnArgs);
  ZumSession spawned = nullptr;
  EXPECT_EQ(ZumSessionSpawn(session_, &spawned, &args), ZUM_OK) << complaints();
  return spawned;
}

void TestSession::settle() const {
  ZumStatus status = ZUM_OK;
  // `ZUM_OK` keeps the loop going. Of the statuses that end it, only `ZUM_IDLE` passes.
  while (status == ZUM_OK)
    status = ZumService(session_);
  EXPECT_EQ(status, ZUM_IDLE) << complaints();
}

std::vector<AppMessage> TestSession::messages() const {
  const std::lock_guard lock(mutex_);
  return messages_;
}

bool TestSession::reported(const std::string& text) const {
  const std::lock_guard lock(mutex_);
  return std::any_of(messages_.begin(), messages_.end(),
                     [&](const AppMessage& message) { return message.text.find(text) != std::string::npos; });
}

std::string TestSession::complaints() const {
  std::string lines;
  // Walks a copy, so the lock is not held here. `messages` takes it, and the mutex can't be locked
  // twice by one thread.
  for (const AppMessage& message : messages()) {
    // Lower levels are more severe.
    if (message.level <= ZUM_LEVEL_WARNING) lines += message.text + '\n';
  }
  return lines;
}

void TestSession::clear_messages() {
  const std::lock_guard lock(mutex_);
  messages_.clear();
}

std::size_t TestSession::blocks_in_use() const {
  std::size_t blocks = HeapBlocksInUse(gsv_);
  // Counts one block for each retired handle.
  for (const HandleQueue& retired : gsv_->root->retired)
    blocks -= retired.size();
  return blocks;
}

std::int16_t TestSession::Record(void* self, const ZumMessageArgs* message) {
  auto* session = static_cast<TestSession*>(self);
  {
    const std::lock_guard lock(session->mutex_);
    session->messages_.push_back({message->level, message->status, message->text});
  }
  if (session->on_message) session->on_message(*message);
  return 0;
}

}  // namespace zum::test
