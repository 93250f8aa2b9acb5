/*
 * Removes one saved command rule from the Codex rules file by building the exact line for a
 * command prefix and dropping the lines that match it. The match is textual, so the line built
 * here must agree with the stored one in spacing and quoting. Everything is read, checked and
 * rewritten in memory before the file is replaced, so an earlier failure leaves the file
 * untouched.
 */
#include "commands/codex_exec_policy.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "support/failure.hpp"
#include "support/files.hpp"
#include "support/json.hpp"
#include "support/process.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commands {
namespace {

namespace fs = std::filesystem;

using support::failure;

// HOME, else USERPROFILE; a variable that is set counts even when empty.
std::optional<fs::path> home_directory() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    if (const char* value = std::getenv(name)) return fs::path(value);
  }
  return std::nullopt;
}

// The file the path names, links followed, and the mode it has.
struct RealFile {
  fs::path path;
  mode_t mode;
};

// Resolving the links fails when the file does not exist, so this works only for a file already
// there.
std::expected<RealFile, std::string> real_file(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::canonical(path, error);
  if (error) return std::unexpected(support::system_error_text(error.value()));
  struct stat status {};
  if (::stat(real.c_str(), &status) != 0) return std::unexpected(support::system_error_text(errno));
  // The mask drops the file type bits and keeps the permission, set-ID and sticky bits.
  return RealFile{std::move(real), static_cast<mode_t>(status.st_mode & 07777)};
}

std::expected<void, std::string> replace_file(const fs::path& path, std::string_view text) {
  auto real = real_file(path);
  if (!real) return std::unexpected(real.error());
  fs::path temporary = real->path;
  // The suffix goes on the resolved path, so the temporary file lies beside the real file even
  // when a link points into another folder.
  temporary += ".quorvanta-tmp";
  return support::files::write_replacing(real->path, temporary, text, real->mode);
}

}  // namespace

std::expected<std::string, std::string> execpolicy_rule_line(
    const std::vector<std::string>& command_prefix) {
  std::string words;
  for (const auto& word : command_prefix) {
    if (!words.empty()) words += ", ";
    try {
      // JSON quoting escapes quotes and backslashes inside a word; a word that is not valid UTF-8
      // makes dump() throw, which becomes the error.
      words += Json(word).dump();
    } catch (const Json::exception& error) {
      return std::unexpected(std::string(error.what()));
    }
  }
  return fmt::format("prefix_rule(pattern=[{}], decision=\"allow\")", words);
}

std::optional<std::string> remove_execpolicy_rule(std::string_view text,
                                                  std::string_view rule_line) {
  std::string kept;
  bool removed = false;
  bool first = true;
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto feed = rest.find('\n');
    std::string_view line = rest.substr(0, feed);
    rest.remove_prefix(feed == std::string_view::npos ? rest.size() : feed + 1);
    // Dropping the carriage return turns kept CRLF lines into LF lines. A last line without a line
    // feed keeps its own.
    if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (support::utf8::trim(line) == rule_line) {
      removed = true;
      continue;
    }
    // A flag is needed because kept may still be empty after a blank first line: "\nR\nx\n"
    // without R must give "\nx\n", and testing kept.empty() would lose that blank line.
    if (!first) kept += '\n';
    kept.append(line);
    first = false;
  }
  if (!removed) return std::nullopt;
  // "a\nR\n" without R gives "a\n", while "R\n" gives an empty text with no stray line feed.
  if (text.ends_with('\n') && !kept.empty()) kept += '\n';
  return kept;
}

std::expected<void, std::string> remove_codex_exec_policy_rule(
    const std::vector<std::string>& command_prefix) {
  // Refused before any file is read, since an empty prefix would encode as pattern=[], a rule
  // naming no command.
  if (command_prefix.empty() ||
      std::ranges::any_of(command_prefix, [](const auto& word) { return word.empty(); })) {
    return failure("The saved command rule is invalid.");
  }
  const auto home = home_directory();
  if (!home) return failure("Could not locate the Codex rules directory.");
  const fs::path rules_file = *home / ".codex" / "rules" / "default.rules";
  auto text = support::files::read_all(rules_file);
  if (text && !support::utf8::is_valid(*text)) {
    // Invalid UTF-8 is recast as a read error, so it is reported by the same branch as a failed
    // read.
    text = std::unexpected(std::string("stream did not contain valid UTF-8"));
  }
  if (!text) {
    return std::unexpected(
        fmt::format("Could not read the saved Codex command rules: {}", text.error()));
  }
  const auto rule_line = execpolicy_rule_line(command_prefix);
  if (!rule_line) {
    return std::unexpected(
        fmt::format("Could not encode the saved command rule: {}", rule_line.error()));
  }
  const auto rewritten = remove_execpolicy_rule(*text, *rule_line);
  // With no matching line the function ends here, before anything is written.
  if (!rewritten) return failure("That saved command rule no longer exists.");
  if (auto written = replace_file(rules_file, *rewritten); !written) {
    return std::unexpected(
        fmt::format("Could not update the saved Codex command rules: {}", written.error()));
  }
  return {};
}

}  // namespace quorvanta::commands
