// The web host's program: the page and the command table over HTTP on 127.0.0.1.
#include "shell/web/run.h"

#include <signal.h>

#include <cstdio>
#include <thread>

#include "commands/core.h"
#include "shell/common/request_gate.h"
#include "shell/web/event_stream.h"
#include "shell/web/web_host.h"

namespace quiren::web {

int run() {
  // Block the stop signals before any thread starts, so only the waiter below receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // Never destroyed: when serving ends, commands may still be running on the pool and the
  // signal waiter still holds the host; the caller ends the process without unwinding.
  Core& core = *start_core().release();
  EventStream& events = *new EventStream;
  start_workspace_watching(core, events);

  WebHost& host = *new WebHost(core, events, generate_web_keys());
  if (host.bind(0) < 0) {
    std::fprintf(stderr, "Failed to listen on 127.0.0.1\n");
    return 1;
  }
  std::printf("Quiren is serving at %s\n", host.page_url().c_str());
  std::fflush(stdout);

  std::thread waiter([&host, stop_signals] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    host.stop();
  });
  waiter.detach();
  host.serve();
  host.stop();
  return 0;
}

}  // namespace quiren::web
