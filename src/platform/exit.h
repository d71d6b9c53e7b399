#pragma once

namespace zum::platform {

/// Ends the process in the ordinary way, running its exit handlers.
[[noreturn]] void ExitProcess(int status);

}  // namespace zum::platform
