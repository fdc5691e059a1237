// quiren-web: the page and the command table over HTTP on 127.0.0.1, for reading in a browser
// and for end-to-end tests. Prints the address to open (with its per-launch token) and serves
// until interrupted.
#include <signal.h>

#include <cstdio>
#include <thread>

#include "app/startup.h"
#include "bridge/access_token.h"
#include "shell/web/event_stream.h"
#include "shell/web/web_host.h"

int main() {
  using namespace quiren;

  // Block the stop signals before any thread starts, so only the waiter below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  auto core = start_core();
  web::EventStream events;
  start_workspace_watching(*core, events);

  web::WebHost host(*core, events, generate_access_token());
  if (host.bind(0) < 0) {
    std::fprintf(stderr, "Failed to listen on 127.0.0.1\n");
    return 1;
  }
  std::printf("Quiren is serving at %s\n", host.page_url().c_str());
  std::fflush(stdout);

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    host.stop();
  });
  waiter.detach();
  host.serve();
  host.stop();
  std::fflush(stdout);
  // Commands still running end with the process; everything lasting was saved when it changed.
  std::_Exit(0);
}
