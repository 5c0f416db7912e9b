#pragma once
// A system library loaded when first needed (dlopen) rather than linked: a process that
// never needs it does not pay for loading and relocating it at every start. A library,
// once loaded, stays for the rest of the process, as a linked one would.
#include <initializer_list>
#include <string>

namespace text {

class SharedLibrary {
 public:
  // The first of `names` the system loads; when none does, loaded() is false and
  // error() says why.
  explicit SharedLibrary(std::initializer_list<const char*> names);
  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }
  // The function named `name` as a pointer of type F; nullptr when the library has none,
  // and the first such name is kept (missing()).
  template <typename F>
  F function(const char* name) {
    return reinterpret_cast<F>(address(name));
  }
  // The first function asked for that the library lacks; empty when none.
  const std::string& missing() const { return missing_; }

 private:
  void* address(const char* name);
  void* handle_ = nullptr;
  std::string error_, missing_;
};

}  // namespace text
