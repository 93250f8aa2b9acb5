// The libFuzzer driver of one entry, chosen at build time.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "fuzz_entries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto* entry = quorvanta::fuzz::find_fuzz_entry(QUORVANTA_FUZZ_ENTRY);
  if (entry == nullptr) {
    std::fprintf(stderr, "no fuzz entry %s\n", QUORVANTA_FUZZ_ENTRY);
    std::abort();
  }
  entry->run(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
