#pragma once

namespace quiren::gtk {

// Runs the desktop application until its window closes and returns the exit status. The
// caller should end the process without running destructors (std::_Exit): what the window and
// the core own is left in place for the commands that may still be running.
// `quiren FILE…` shows the first readable document instead of the welcome document. The core
// is started inside, in the one instance that keeps running, so a launch that only hands its
// files to a window already open loads nothing of its own.
int run(int argc, char** argv);

}  // namespace quiren::gtk
