#pragma once

namespace quiren::web {

// Starts the core, prints the address to open (with its per-launch token) and serves until
// SIGINT or SIGTERM; returns the exit status. The caller should end the process without
// running destructors (std::_Exit): commands may still be running on the pool.
int run();

}  // namespace quiren::web
