/*
 * Runs an executable with --version and reduces what it prints to one short line, and separately
 * reads a three-part number out of such a line. The two halves do not call each other: the reader
 * returns the line without judging whether it holds a version, and the parser works on text alone
 * and starts no process. A caller that needs to compare versions runs the first and passes its
 * answer to the second.
 */
#include "tool_compatibility/version.hpp"

#include <charconv>

#include "process_environment/process_environment.hpp"
#include "support/utf8.hpp"

namespace quorvanta::tool_compatibility {
namespace {

constexpr std::size_t kMaxVersionCharacters = 160;

using support::utf8::first_characters;

// Only the first line counts: a leading newline gives an empty answer even if a version follows.
// Text without a newline is kept whole, since substr accepts npos as its length.
std::string first_line(std::string_view bytes) {
  const auto text = support::utf8::decode_lossy(bytes);
  std::string_view line(text);
  line = line.substr(0, line.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(support::utf8::trim(line));
}

// Accepts digits only, and only when all of them are used and the value fits 32 bits: "39" gives
// 39, while "", "3a" and "4294967296" give nothing.
std::optional<std::uint32_t> decimal(std::string_view digits) {
  std::uint32_t value = 0;
  if (digits.empty()) return std::nullopt;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The version in the first run of digits and dots of one white-space-free word.
std::optional<Version> version_in_word(std::string_view word) {
  std::size_t start = 0;
  while (start < word.size() && !is_digit(word[start])) ++start;
  if (start == word.size()) return std::nullopt;
  // The run stops at the first other character, so "v2.39.3-rc1" is read as 2.39.3.
  std::size_t end = start;
  while (end < word.size() && (is_digit(word[end]) || word[end] == '.')) ++end;
  std::string_view run = word.substr(start, end - start);

  const auto first_dot = run.find('.');
  // A number without a dot is no version, which passes over a bare build number such as "146)".
  if (first_dot == std::string_view::npos) return std::nullopt;
  const auto major = decimal(run.substr(0, first_dot));
  run.remove_prefix(first_dot + 1);
  const auto second_dot = run.find('.');
  const auto minor = decimal(run.substr(0, second_dot));
  std::optional<std::uint32_t> patch = 0;
  if (second_dot != std::string_view::npos) {
    run.remove_prefix(second_dot + 1);
    patch = decimal(run.substr(0, run.find('.')));
  }
  if (!major || !minor || !patch) return std::nullopt;
  return Version{*major, *minor, *patch};
}

}  // namespace

std::expected<std::string, std::string> read_version_with_timeout(
    const std::filesystem::path& program, std::uint64_t seconds) {
  auto command = process_environment::background_command(program);
  command.arg("--version");
  command.set_env("PATH", process_environment::augmented_path());

  auto child = support::ChildProcess::spawn(command);
  if (!child) {
    return std::unexpected("Could not run " + support::utf8::path_text(program) +
                           " to read its version: " + child.error());
  }
  const auto output = support::run_to_end(*child, {.deadline = std::chrono::seconds(seconds)});
  // A run stopped at the deadline still yields an output, so it is singled out before its status
  // and partial text are read.
  if (output && output->timed_out) {
    return std::unexpected("Version check for " + support::utf8::path_text(program) +
                           " timed out after " + std::to_string(seconds) + " seconds.");
  }
  if (!output) return std::unexpected(std::string("Could not read the executable version."));

  const bool succeeded = output->status.success();
  const auto line = first_line(succeeded ? output->stdout_bytes : output->stderr_bytes);
  if (succeeded) {
    if (line.empty()) return std::unexpected(std::string("The executable returned no version."));
    return first_characters(line, kMaxVersionCharacters);
  }
  if (line.empty()) return std::unexpected(std::string("Version check failed."));
  return std::unexpected("Version check failed: " + first_characters(line, kMaxVersionCharacters));
}

std::optional<Version> parse_version(std::string_view text) {
  std::size_t offset = 0;
  std::size_t word_start = 0;
  const auto try_word = [&](std::size_t end) -> std::optional<Version> {
    if (end <= word_start) return std::nullopt;
    return version_in_word(text.substr(word_start, end - word_start));
  };
  while (offset < text.size()) {
    // Stepping by whole code points lets multi-byte white space separate words too. Invalid bytes
    // count as part of a word.
    const auto decoded = support::utf8::decode_at(text, offset);
    if (decoded.valid && support::utf8::is_whitespace(decoded.code_point)) {
      if (auto version = try_word(offset)) return version;
      word_start = offset + decoded.length;
    }
    offset += decoded.length;
  }
  // The last word has no white space after it, so the loop never tries it; for "2.17" alone this
  // is the only attempt.
  return try_word(text.size());
}

}  // namespace quorvanta::tool_compatibility
