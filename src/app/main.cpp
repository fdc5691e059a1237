// quiren: the desktop application (GTK 3 + WebKitGTK). `quiren FILE…` opens a document.
#include <cstdio>
#include <cstdlib>

#include "platform/memory.h"
#include "shell/gtk/run.h"

int main(int argc, char** argv) {
  quiren::platform::share_one_heap();
  int status = quiren::gtk::run(argc, argv);
  // Everything lasting was saved when it changed; commands still running end with us.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
