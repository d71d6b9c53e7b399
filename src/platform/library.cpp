#include "platform/library.h"

#include <dlfcn.h>

namespace zum::platform {

void* LoadSharedLibrary(const char* file, std::string* error) {
  void* library = dlopen(file, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = dlerror();
    *error = reason != nullptr ? reason : "";
  }
  return library;
}

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }

bool UnloadSharedLibrary(void* library) { return dlclose(library) == 0; }

}  // namespace zum::platform
