#include "util/shared_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace quiren {

namespace {
std::string loader_reason() {
  const char* why = ::dlerror();
  return why ? why : "unknown reason";
}
}  // namespace

SharedLibrary::SharedLibrary(const std::string& soname) : soname_(soname) {
  // RTLD_LOCAL: its symbols serve only the pointers taken here and never stand in for another
  // library's.
  handle_ = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) throw std::runtime_error("cannot load " + soname + ": " + loader_reason());
}

void* SharedLibrary::symbol(const char* name) const {
  ::dlerror();
  void* address = ::dlsym(handle_, name);
  if (!address)
    throw std::runtime_error("cannot find " + std::string(name) + " in " + soname_ + ": " + loader_reason());
  return address;
}

}  // namespace quiren
