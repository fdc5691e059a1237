#pragma once
#include <string>

namespace quiren::testing {

// Where the tests find things outside themselves. These are looked up at run time rather than
// baked into every test file, so the test programs compile to the same objects in any checkout
// and a compiler cache shared between checkouts serves them all.

// The root of the source tree.
std::string source_dir();
// tests/fixtures in the source tree.
std::string fixtures_dir();
// The third-party corpora kept beside the project (QUIREN_CORPORA_DIR in the environment overrides).
std::string corpora_dir();
// The built quiren-cmd.
std::string cmd_path();

}  // namespace quiren::testing
