#pragma once
// The change counter behind the discovery caches (the Git executable, the
// login shell's environment and the augmented PATH). A cached value is good
// only while GENERATION still holds the value it was computed under. Writers
// only ever add one; the value itself means nothing beyond "changed or not".

#include <atomic>
#include <cstdint>

namespace quorvanta::discovery_cache {

inline std::atomic<std::uint64_t> GENERATION{0};

// Makes every discovery cache stale.
inline void advance() { GENERATION.fetch_add(1, std::memory_order_acq_rel); }
inline std::uint64_t current() { return GENERATION.load(std::memory_order_acquire); }

}  // namespace quorvanta::discovery_cache
