#include "text/shared_library.h"

#include <dlfcn.h>

namespace text {

SharedLibrary::SharedLibrary(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if ((handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL))) return;
  const char* why = dlerror();
  error_ = why ? why : "not found";
}

void* SharedLibrary::address(const char* name) {
  void* found = handle_ ? dlsym(handle_, name) : nullptr;
  if (!found && missing_.empty()) missing_ = name;
  return found;
}

}  // namespace text
