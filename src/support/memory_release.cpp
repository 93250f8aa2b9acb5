#include "support/memory_release.hpp"

#include <malloc.h>

#include <cstdlib>

namespace quorvanta::support {

void bound_allocator_arenas() {
  if (std::getenv("MALLOC_ARENA_MAX") != nullptr) return;
  mallopt(M_ARENA_MAX, kMostArenas);
}

void release_free_memory() { malloc_trim(0); }

}  // namespace quorvanta::support
