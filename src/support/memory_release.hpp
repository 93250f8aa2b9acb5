#pragma once
// Handing freed heap memory back to the system.
//
// Each thread that allocates while another holds the main arena gets an
// arena of its own, and an arena keeps what its thread freed for the next
// allocation there: with a pool of workers that each read a deep history
// once, the process holds one high-water mark per worker. Bounding the
// arenas at start lets the workers share them (each read frees what the
// next one reuses); trimming after a large read returns the free pages.

namespace quorvanta::support {

// At most kMostArenas arenas, unless MALLOC_ARENA_MAX already says how many.
// Called once at process start, before any thread is made.
inline constexpr int kMostArenas = 2;
void bound_allocator_arenas();

void release_free_memory();

}  // namespace quorvanta::support
