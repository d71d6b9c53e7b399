#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "core/base/global_state.h"

namespace zum::test {

struct RecordedMessage {
  MessageLevel level;
  MessageCode code;
  std::string text;
};
std::ostream& operator<<(std::ostream& out, const RecordedMessage& message);

/// The directory in which the build has laid out the installation.
const char* InstallationPath();

struct TestOptions {
  bool threads = false;  ///< With the task system and the `ApiLock`; the test's thread is the root task.
  DebugFlags debug = Debug::kSurviveInternalErrors | Debug::kQuiet;
  int max_open_files = 0;  ///< 0 for the library's default.
  int cache_blocks = 0;
};

/// A running instance that records its messages of all levels. The test fails when the instance leaks a heap or a
/// block of the memory layer, and when it reports an internal error that the test never takes.
class TestState {
 public:
  explicit TestState(const TestOptions& options = {});
  ~TestState();
  TestState(const TestState&) = delete;
  TestState& operator=(const TestState&) = delete;

  GlobalState* gsv() const { return gsv_; }
  Heap* heap() const { return gsv_->root_heap; }

  const std::vector<RecordedMessage>& messages() const { return messages_; }
  std::vector<MessageCode> codes() const;
  bool reported(MessageCode code) const;
  /// The text of the last message with that code; empty when there is none.
  std::string text_of(MessageCode code) const;
  /// All texts, one a line.
  std::string text() const;

  // These forget the messages so far: `EXPECT_THAT(state.take_codes(), ElementsAre(msg::kOutOfMemory))`.
  std::vector<MessageCode> take_codes();
  std::string take_text();
  void clear_messages() { messages_.clear(); }

  /// The blocks in use over all heaps, for a comparison of before and after.
  std::size_t blocks_in_use() const;

 private:
  GlobalState* gsv_ = nullptr;
  std::vector<RecordedMessage> messages_;
};

}  // namespace zum::test
