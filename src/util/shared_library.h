#pragma once
#include <string>

namespace quiren {

// A shared library opened when it is first needed instead of by the loader at start-up. Binding
// the symbols of every linked library is most of what a short command like `quiren-cmd
// open_file` spends before it starts, and some libraries serve only a rare command (archives
// for an export, the desktop bus for revealing a file). Opened once and never closed, so the
// functions taken from it stay valid for the life of the program.
class SharedLibrary {
 public:
  // Opens the library by its soname ("libzip.so.4"). Throws std::runtime_error with the
  // loader's reason when it cannot.
  explicit SharedLibrary(const std::string& soname);

  // The function `name`, as a pointer of type F (declare it as decltype(&name) from the
  // library's own header, so the types are the header's). Throws std::runtime_error when the
  // library has no such symbol.
  template <class F>
  F function(const char* name) const {
    return reinterpret_cast<F>(symbol(name));
  }

 private:
  void* symbol(const char* name) const;

  std::string soname_;
  void* handle_ = nullptr;
};

}  // namespace quiren
