/*
 * Runs a callable once on the default main context: at once if the caller owns it, otherwise from
 * its loop.
 */
#include "shell/gtk/desktop_host.h"

namespace quiren::gtk {

namespace {
gboolean run_once(gpointer data) {
  std::unique_ptr<std::function<void()>> fn(static_cast<std::function<void()>*>(data));
  (*fn)();
  return G_SOURCE_REMOVE;
}
}  // namespace

void run_on_main(std::function<void()> fn) {
  g_main_context_invoke(nullptr, run_once, new std::function<void()>(std::move(fn)));
}

}  // namespace quiren::gtk
