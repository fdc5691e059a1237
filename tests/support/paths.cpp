#include "support/paths.h"

#include <cstdlib>

// The only file that knows the checkout's absolute paths (tests/CMakeLists.txt defines them for
// this file alone), so only this file is compiled again in a new checkout.
namespace quiren::testing {

std::string source_dir() {
  return QUIREN_SOURCE_DIR;
}

std::string fixtures_dir() {
  return QUIREN_FIXTURES_DIR;
}

std::string corpora_dir() {
  const char* override_dir = std::getenv("QUIREN_CORPORA_DIR");
  return override_dir && *override_dir ? override_dir : QUIREN_CORPORA_DIR;
}

std::string cmd_path() {
  return QUIREN_CMD_PATH;
}

}  // namespace quiren::testing
