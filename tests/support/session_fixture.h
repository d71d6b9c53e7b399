// The library as an application sees it.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "zum/zum.h"

namespace zum {
struct GlobalState;
}

namespace zum::test {

struct AppMessage {
  std::uint16_t level;
  ZumStatus status;
  std::string text;
};

/// A session on the built installation, with its messages recorded. The test fails on an internal error and on a
/// message without a text.
class TestSession {
 public:
  using Adjust = std::function<void(ZumSessionNewArgs&)>;

  /// `adjust` may change the start-up record. A start that fails throws, unless `adjust` is given.
  explicit TestSession(bool threads = false, const Adjust& adjust = {});
  ~TestSession();
  TestSession(const TestSession&) = delete;
  TestSession& operator=(const TestSession&) = delete;

  operator ZumSession() const { return session_; }
  ZumSession get() const { return session_; }
  ZumStatus start_status() const { return start_status_; }
  GlobalState* gsv() const { return gsv_; }
  /// Frees the session now.
  void close();
  /// For a test that frees the session itself.
  ZumSession release();

  /// Another session of the instance, for the test to free.
  ZumSession spawn() const;
  /// Calls `ZumService` until the library is idle.
  void settle() const;

  std::vector<AppMessage> messages() const;
  /// Whether a message holds `text`, such as "E3-0007".
  bool reported(const std::string& text) const;
  /// The errors and warnings, one a line.
  std::string complaints() const;
  void clear_messages();
  /// The heap blocks in use, without those of freed handles, for a comparison of before and after.
  std::size_t blocks_in_use() const;

  /// Runs inside the message callback, after the message has been recorded.
  std::function<void(const ZumMessageArgs&)> on_message;

 private:
  static std::int16_t Record(void* self, const ZumMessageArgs* message);

  ZumSession session_ = nullptr;
  ZumStatus start_status_ = ZUM_OK;
  GlobalState* gsv_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<AppMessage> messages_;
};

/// For tests that run without and with threads: derive a suite, and name it in `ZUM_WITH_AND_WITHOUT_THREADS`.
class SessionTest : public ::testing::TestWithParam<bool> {
 protected:
  bool threads() const { return GetParam(); }

  TempDir dir;
  TestSession session{GetParam()};
};

#define ZUM_WITH_AND_WITHOUT_THREADS(Suite) \
  INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::Bool(), [](const auto& run) { return run.param ? "Threads" : "Single"; })

}  // namespace zum::test
