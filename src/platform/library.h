// Shared libraries.
#pragma once

#include <string>

namespace zum::platform {

/// A name without a '/' is looked for where the system keeps libraries. Null on failure, with the reason in `error`.
void* LoadSharedLibrary(const char* file, std::string* error);
/// Null when the library does not export `name`.
void* FindSymbol(void* library, const char* name);
bool UnloadSharedLibrary(void* library);

}  // namespace zum::platform
