#pragma once
// Handing freed heap memory back to the system.
//
// After a read that passed through many records, the allocator keeps the
// freed pages in the arena of the thread that read them; with a pool of
// worker threads that adds up to one high-water mark per thread. Trimming
// returns the free pages of every arena.

namespace quorvanta::support {

void release_free_memory();

}  // namespace quorvanta::support
