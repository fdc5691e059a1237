// quiren: the desktop application (GTK 3 + WebKitGTK). `quiren FILE…` opens a document.
#include <cstdio>
#include <cstdlib>

#include "shell/gtk/run.h"

int main(int argc, char** argv) {
  int status = quiren::gtk::run(argc, argv);
  // Everything lasting was saved when it changed; commands still running end with us.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
