/*
 * Caps malloc at a single arena, process-wide.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace quiren::platform {

// Does nothing where M_ARENA_MAX is undefined.
void share_one_heap() {
#ifdef M_ARENA_MAX
  mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace quiren::platform
