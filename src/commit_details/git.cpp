/*
 * Runs Git as a child process and turns its output into commit ids, parents or errors, and checks
 * revision names and paths. git_output treats a non-zero exit as an error, while
 * optional_git_output treats it as no answer. Two commits are resolved by a single Git process
 * that reads both names from its standard input, and resolved_batch_commit then judges each output
 * line. The name and path checks start no process, so they can run before a value is placed in an
 * argument list.
 */
#include "commit_details/git.hpp"

#include <algorithm>

#include "commit_details/text_fields.hpp"
#include "support/argument_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::commit_details::git {
namespace {

// Covers the C0 controls, DEL (0x7F) and the C1 controls up to 0x9F. It takes a decoded code point
// because the bytes 0x80 to 0x9F also occur inside ordinary UTF-8 letters: "À" is C3 80.
bool is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

std::string trimmed_text(std::string_view bytes) {
  return std::string(support::utf8::trim(support::utf8::decode_lossy(bytes)));
}

}  // namespace

std::expected<void, RepositoryError> check_revision_name(std::string_view name) {
  bool refused = name.starts_with('-');
  for (std::size_t offset = 0; !refused && offset < name.size();) {
    const auto decoded = support::utf8::decode_at(name, offset);
    // Bytes that are not valid UTF-8 are stepped over, not refused, since Git does not require
    // names to be UTF-8.
    refused = decoded.valid && is_control(decoded.code_point);
    offset += decoded.length;
  }
  if (!refused) return {};
  return std::unexpected(RepositoryError::refused(
      "revision names must not begin with \"-\" or contain control characters"));
}

RepositoryError git_failure(std::string_view stderr_bytes) {
  return RepositoryError::git_failed(trimmed_text(stderr_bytes));
}

// Standard output is handed back as raw bytes, neither decoded nor trimmed, so NUL separators and
// non-UTF-8 content reach the caller.
std::expected<git_command::ProcessOutput, RepositoryError> git_output(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments) {
  auto output = git_command::output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(output.error());
  if (!output->status.success()) return std::unexpected(git_failure(output->stderr_bytes));
  return output;
}

std::expected<std::optional<std::string>, RepositoryError> optional_git_output(
    const std::filesystem::path& repository, const std::vector<std::string>& arguments) {
  auto output = git_command::output_with_env(repository, arguments, {});
  if (!output) return std::unexpected(output.error());
  if (!output->status.success()) return std::optional<std::string>{};
  std::string text = trimmed_text(output->stdout_bytes);
  if (text.empty()) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(text));
}

std::expected<std::string, RepositoryError> resolved_batch_commit(
    std::optional<std::string_view> line) {
  // `cat-file` still exits with zero when an object is missing and prints the name followed by "
  // missing", so the exit status alone cannot show the failure.
  if (!line || line->empty() || line->ends_with(" missing")) {
    return std::unexpected(RepositoryError::git_failed("could not resolve commit"));
  }
  return std::string(*line);
}

std::expected<std::pair<std::string, std::string>, RepositoryError> resolve_two_commits(
    const std::filesystem::path& repository, std::string_view base, std::string_view target) {
  // Each name is one line of Git's input.
  for (const auto name : {base, target}) {
    // With the base "a\nb" Git would answer three lines, and the answer for "b" would be taken for
    // the target.
    if (support::argument_text::breaks_lines(name)) {
      return std::unexpected(RepositoryError::refused(
          "revision names must not contain line breaks or NUL characters"));
    }
  }
  const std::vector<std::string> arguments{"cat-file", "--batch-check=%(objectname)"};
  // "^{commit}" peels an annotated tag to its commit; a name that leads to a tree or blob is
  // reported as missing.
  std::string input = std::string(base) + "^{commit}\n" + std::string(target) + "^{commit}\n";
  auto output = git_command::output_with_stdin(repository, arguments, input);
  if (!output) return std::unexpected(output.error());
  if (!output->status.success()) {
    return std::unexpected(RepositoryError::git_failed(
        git_command::combined_output_bytes(output->stdout_bytes, output->stderr_bytes)));
  }
  const std::string text = support::utf8::decode_lossy(output->stdout_bytes);
  const auto lines = split_lines(text);
  // Fewer lines than names gives an empty optional, which resolved_batch_commit turns into an
  // error instead of an out-of-range read.
  const auto line = [&](std::size_t index) {
    return index < lines.size() ? std::optional(lines[index]) : std::nullopt;
  };
  auto base_id = resolved_batch_commit(line(0));
  if (!base_id) return std::unexpected(base_id.error());
  auto target_id = resolved_batch_commit(line(1));
  if (!target_id) return std::unexpected(target_id.error());
  return std::pair{std::move(*base_id), std::move(*target_id)};
}

std::expected<void, RepositoryError> check_file_path(std::string_view path) {
  if (auto refusal = support::argument_text::nul_inside(path, "file paths")) {
    return std::unexpected(RepositoryError::refused(std::move(*refusal)));
  }
  // An empty path also satisfies all_of and is refused here. "./" is refused, ".gitignore" passes
  // because of its letters, and "..." passes because it contains "..".
  const bool names_root = std::ranges::all_of(path, [](char c) { return c == '.' || c == '/'; }) &&
                          path.find("..") == std::string_view::npos;
  if (names_root) {
    return std::unexpected(
        RepositoryError::refused("file path must name a file, not the repository root"));
  }
  return {};
}

std::expected<ResolvedCommit, RepositoryError> resolve_commit_with_parents(
    const std::filesystem::path& repository, std::string_view commit) {
  // The format prints the id, a NUL and the parent ids separated by spaces. `--no-show-signature`
  // keeps signature text out of that output when the user's configuration turns it on. The name
  // becomes part of an argument, so a leading "-" must have been ruled out before, as
  // check_revision_name does.
  auto output = git_output(
      repository, {"show", "--no-patch", "--no-show-signature", "--format=%H%x00%P",
                   std::string(commit) + "^{commit}"});
  if (!output) return std::unexpected(output.error());
  const std::string text = trimmed_text(output->stdout_bytes);
  const auto nul = text.find('\0');
  ResolvedCommit resolved;
  // Without a NUL, substr takes the whole text as the id and the parent list stays empty. A root
  // commit also ends with no parents.
  resolved.id = text.substr(0, nul);
  if (resolved.id.empty()) {
    return std::unexpected(RepositoryError::git_failed("unexpected commit metadata output"));
  }
  if (nul != std::string::npos) {
    for (const auto parent : split_whitespace(std::string_view(text).substr(nul + 1))) {
      resolved.parents.emplace_back(parent);
    }
  }
  return resolved;
}

}  // namespace quorvanta::commit_details::git
