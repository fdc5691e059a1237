// quiren-web: the page and the command table over HTTP on 127.0.0.1, for reading in a browser
// and for end-to-end tests.
#include <cstdio>
#include <cstdlib>

#include "platform/memory.h"
#include "shell/web/run.h"

int main() {
  quiren::platform::share_one_heap();
  int status = quiren::web::run();
  // Commands still running end with the process; everything lasting was saved when it changed.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
