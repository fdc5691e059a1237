/*
 * Turns an event into text on the calling thread, so the main thread's closure never touches the
 * caller's payload.
 */
#include "shell/gtk/page_events.h"

namespace quiren::gtk {

void PageEvents::emit(const std::string& event_name, const Json& payload) {
  std::string text = payload.dump(-1, ' ', false, Json::error_handler_t::replace);
  DesktopHost* host = &host_;
  run_on_main([host, name = event_name, text = std::move(text)] { push_event_to_page(*host, name, text); });
}

}  // namespace quiren::gtk
