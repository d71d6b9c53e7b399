#pragma once

#include <string>
#include <utility>

#include "core/runtime/console.h"
#include "core/runtime/output_stream.h"

namespace zum::test {

/// Gathers what an instance prints on a display, while it lives.
class CapturedOutput : OutputStream {
 public:
  explicit CapturedOutput(GlobalState* gsv, Display display = Display::kOutput) : gsv_(gsv), display_(display) {
    write = [](GlobalState*, OutputStream* stream, std::string_view text) {
      static_cast<CapturedOutput*>(stream)->text_ += text;
      return kOk;
    };
    IO_set_stream(gsv, display, this);
  }
  ~CapturedOutput() { IO_set_stream(gsv_, display_, nullptr); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  /// What has been printed since the last call.
  std::string take() { return std::exchange(text_, {}); }

 private:
  GlobalState* gsv_;
  Display display_;
  std::string text_;
};

}  // namespace zum::test
