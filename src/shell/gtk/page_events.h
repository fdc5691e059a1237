#pragma once
#include "platform/event_sink.h"
#include "shell/gtk/desktop_host.h"

namespace quiren::gtk {

// Delivers pushed events into the page from any thread: the payload is serialised where the
// event happens and handed to the main thread, which dispatches it to every listener.
class PageEvents : public EventSink {
 public:
  explicit PageEvents(DesktopHost& host) : host_(host) {}
  void emit(const std::string& event_name, const Json& payload) override;

 private:
  DesktopHost& host_;
};

}  // namespace quiren::gtk
