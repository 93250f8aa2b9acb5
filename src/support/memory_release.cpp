#include "support/memory_release.hpp"

#include <malloc.h>

namespace quorvanta::support {

void release_free_memory() { malloc_trim(0); }

}  // namespace quorvanta::support
