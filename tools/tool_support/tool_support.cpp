/*
 * Starts and reports for the build's small tools: Require turns a bad status into an exception,
 * and Main turns the exception into a message and an exit status.
 */
#include "tool_support/tool_support.h"

#include <exception>
#include <iostream>
#include <stdexcept>

#include "storage/channels/channel_layer.h"
#include "storage/startup/startup.h"

namespace zum::tool {
namespace {

void Print(GlobalState* /*gsv*/, void* /*user_data*/, MessageLevel /*level*/, MessageCode /*code*/,
           const char* /*title*/, const char* text) {
  std::cerr << text << '\n';
}

}  // namespace

void Require(StatusCode status, const std::string& step) {
  if (status != kOk) throw std::runtime_error("cannot " + step);
}

Instance::Instance() {
  Require(UTL_gsv_new(out(), {.message_callback = Print}), "start");
  // If this throws, the base class is already complete, so its destructor still runs.
  Require(QCT_init(gsv(), 0, 0), "start the channel layer");
}

int Main(int argc, char** argv, const char* name, const char* usage, int count,
         const std::function<void(char** arguments)>& work) {
  if (argc != count + 1) {
    std::cerr << "usage: " << name << ' ' << usage << '\n';
    return 2;
  }
  try {
    // Skips the program's name, so work sees its first argument at index 0.
    work(argv + 1);
  } catch (const std::exception& error) {
    std::cerr << name << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace zum::tool
