// The checked-out branch's upstream, read from Git's standard output.

#include <fmt/format.h>

#include "git_command/git_command.hpp"
#include "remote_actions/shared.hpp"

namespace quorvanta::remote_actions {
namespace {

// Git ends each name with one line feed.
std::string_view without_final_newline(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

}  // namespace

// Returns the upstream without refs/remotes/, so refs/remotes/origin/main gives origin/main. An
// empty answer means no upstream and gives an empty optional. An upstream outside refs/remotes/,
// such as the local branch refs/heads/main, is refused.
Result<std::optional<std::string>> configured_upstream_reference(
    const std::filesystem::path& repository) {
  auto head = git_command::run_stdout(repository, {"symbolic-ref", "--quiet", "HEAD"});
  if (!head) return std::unexpected(std::move(head.error()));
  auto upstream = git_command::run_stdout(
      repository,
      {"for-each-ref", "--format=%(upstream)", std::string(without_final_newline(*head))});
  if (!upstream) return std::unexpected(std::move(upstream.error()));

  const auto text = without_final_newline(*upstream);
  if (text.empty()) return std::optional<std::string>{};
  constexpr std::string_view kRemotes = "refs/remotes/";
  if (text.starts_with(kRemotes)) {
    const auto rest = text.substr(kRemotes.size());
    const auto slash = rest.find('/');
    // Both sides of the first slash must be non-empty, so "origin/" and "/main" fail; later
    // slashes belong to the branch, as in origin/feature/x. A line feed left inside means more
    // than one line came back, which cannot be taken as one upstream.
    if (slash != std::string_view::npos && slash != 0 && slash + 1 != rest.size() &&
        rest.find('\n') == std::string_view::npos) {
      return std::optional<std::string>(rest);
    }
  }
  return std::unexpected(refusal("the current branch has an unsupported upstream configuration"));
}

}  // namespace quorvanta::remote_actions
