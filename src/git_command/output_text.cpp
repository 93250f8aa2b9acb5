// What a terminal would finally show of Git's output: progress lines that Git
// rewrote with carriage returns keep only their last version, terminal control
// sequences (the "erase to end of line" after a progress line, colours) are
// dropped, blank lines and trailing white space go.

#include "git_command/git_command.hpp"
#include "support/utf8.hpp"

namespace quorvanta::git_command {
namespace {

constexpr char kEscape = '\x1b';

// The text without ESC sequences: CSI (ESC "[" parameters, ending at a byte
// from "@" to "~"), OSC (ESC "]" up to BEL or ESC "\"), and the two-byte rest.
std::string without_control_sequences(std::string_view text) {
  std::string kept;
  kept.reserve(text.size());
  std::size_t index = 0;
  while (index < text.size()) {
    if (text[index] != kEscape) {
      kept += text[index++];
      continue;
    }
    ++index;
    if (index >= text.size()) break;
    const char kind = text[index++];
    if (kind == '[') {
      while (index < text.size() && !(text[index] >= '@' && text[index] <= '~')) ++index;
      if (index < text.size()) ++index;
    } else if (kind == ']') {
      while (index < text.size() && text[index] != '\a' &&
             !(text[index] == kEscape && index + 1 < text.size() && text[index + 1] == '\\')) {
        ++index;
      }
      if (index < text.size()) index += text[index] == '\a' ? 1 : 2;
    }
  }
  return kept;
}

}  // namespace

std::string normalize_interactive_output(std::string_view bytes) {
  const auto text = without_control_sequences(support::utf8::decode_lossy(bytes));
  std::string result;
  const auto keep = [&result](std::string_view line) {
    line = support::utf8::trim_end(line);
    if (line.empty()) return;
    if (!result.empty()) result += '\n';
    result += line;
  };
  // Line feeds and carriage returns are single bytes that never occur inside
  // a multi-byte character, so the decoded text can be walked byte by byte.
  std::size_t line_start = 0;
  for (std::size_t index = 0; index < text.size(); ++index) {
    if (text[index] == '\n') {
      keep(std::string_view(text).substr(line_start, index - line_start));
      line_start = index + 1;
    } else if (text[index] == '\r') {
      line_start = index + 1;
    }
  }
  keep(std::string_view(text).substr(line_start));
  return std::string(support::utf8::trim(result));
}

std::string combined_output_bytes(std::string_view stdout_bytes, std::string_view stderr_bytes) {
  auto combined = normalize_interactive_output(stdout_bytes);
  const auto errors = normalize_interactive_output(stderr_bytes);
  if (!combined.empty() && !errors.empty()) combined += '\n';
  combined += errors;
  return combined;
}

}  // namespace quorvanta::git_command
