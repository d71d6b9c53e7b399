#pragma once

#include <span>
#include <string>
#include <vector>

#include "storage/startup/startup.h"
#include "zum/sessions.h"

namespace zum {

/// The application's start-up record in the form that `UTL_init` takes. What it changes of the arguments is its own
/// copy, except in command-line mode.
class StartRequest {
 public:
  explicit StartRequest(ZumSessionNewArgs* args);
  StartRequest(const StartRequest&) = delete;
  StartRequest& operator=(const StartRequest&) = delete;

  /// Without the marker for the console in place of a message callback.
  const ZumSessionNewArgs& args() const { return args_; }
  bool command_line() const { return command_line_; }
  bool has_sink() const { return has_sink_; }
  InitOptions init_options();

  int* argc() { return &argc_; }
  char** argv() { return argv_.data(); }
  /// In command-line mode, leaves the application the arguments that the library has not taken.
  void give_back_arguments() const;

 private:
  ZumSessionNewArgs* given_;
  ZumSessionNewArgs args_;
  bool command_line_;
  bool has_sink_;
  std::vector<TextOverride> overrides_;
  std::string command_;
  std::vector<char*> argv_;
  int argc_ = 0;
};

}  // namespace zum
