// What the programs that the build runs share: an instance of the library that starts no more than the channel layer,
// and a main that turns a failed step into a line on standard error and an exit status.
#pragma once

#include <functional>
#include <string>

#include "core/base/status.h"
#include "core/runtime/shutdown.h"

namespace zum::tool {

/// Throws, naming `step`, unless `status` is `kOk`.
void Require(StatusCode status, const std::string& step);

/// An instance with the channel layer and nothing more, so that no start-up option in the environment changes what a
/// tool writes. Its messages go to standard error as their bare texts, since the message database may not exist yet.
class Instance : public ScopedInstance {
 public:
  Instance();
};

/// The whole of a tool's `main`: `work` with the arguments after the program's name when there are `count` of them;
/// otherwise "usage: `name` `usage`", with status 2. A failure prints "`name`: " and its text, with status 1.
int Main(int argc, char** argv, const char* name, const char* usage, int count,
         const std::function<void(char** arguments)>& work);

}  // namespace zum::tool
