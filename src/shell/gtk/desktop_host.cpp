/*
 * Defined here because `unique_ptr` needs the complete WindowStateKeeper to destroy it.
 */
#include "shell/gtk/desktop_host.h"

#include "shell/gtk/window_state_keeper.h"

namespace quiren::gtk {

DesktopHost::DesktopHost(Core& c) : core(c) {}
DesktopHost::~DesktopHost() = default;

}  // namespace quiren::gtk
