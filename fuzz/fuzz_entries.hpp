#pragma once
// One entry function per parser that reads data from outside the program
// (Git's output, files other programs write, `gh` answers). libFuzzer drives
// each through fuzz_driver.cpp; the test suite replays the checked-in corpora
// through the same functions.

#include <span>
#include <string_view>

namespace quorvanta::fuzz {

struct FuzzEntry {
  std::string_view name;  // also the corpus folder: fuzz/corpus/<name>
  void (*run)(std::string_view data);
};

std::span<const FuzzEntry> fuzz_entries();
const FuzzEntry* find_fuzz_entry(std::string_view name);

// A property a parser broke on an input: fails loudly, so libFuzzer keeps the
// input and the replay test reports it.
[[noreturn]] void broken_property(std::string_view entry, std::string_view property);

}  // namespace quorvanta::fuzz
