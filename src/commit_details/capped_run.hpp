#pragma once
// Runs a child and keeps only the head of its output, counting the rest, so a
// diff or a file of any size costs a bounded amount of memory.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "support/process.hpp"

namespace quorvanta::commit_details {

// Patch text and file contents are read up to this many bytes.
inline constexpr std::size_t kContentCap = 524'288;

struct CappedOutput {
  support::ExitStatus status;
  std::string stdout_head;  // the first bytes of standard output, at most the kept amount
  std::uint64_t stdout_byte_count = 0;  // everything the child wrote to standard output
  std::string stderr_head;
};

struct CappedRunError {
  bool started = false;  // false: the child could not be started
  std::string text;      // the operating system's description
};

// Runs the child to its end, draining both streams concurrently and keeping at
// most `keep` bytes of each.
std::expected<CappedOutput, CappedRunError> run_capped(const support::ProcessSpec& spec,
                                                       std::size_t keep);

}  // namespace quorvanta::commit_details
