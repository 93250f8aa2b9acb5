// The checks on remote names and URLs sent by the interface.

#include <fmt/format.h>

#include "git_command/git_command.hpp"
#include "remote_actions/remote_configuration.hpp"
#include "support/argument_text.hpp"
#include "support/utf8.hpp"

namespace quorvanta::remote_actions {
namespace {

// Longer than any address a remote has; Git could not take it as one argument.
constexpr std::size_t kMaxRemoteUrlBytes = 8192;

}  // namespace

Result<std::string> normalize_remote_name(const std::filesystem::path& repository,
                                          std::string_view name) {
  const std::string trimmed(support::utf8::trim(name));
  if (trimmed.empty()) return std::unexpected(refusal("remote name is required"));
  const auto invalid = [&] {
    return std::unexpected(refusal(fmt::format("invalid remote name `{}`", trimmed)));
  };
  if (trimmed.starts_with('-') || support::utf8::contains_whitespace(trimmed) ||
      support::argument_text::breaks_lines(trimmed)) {
    return invalid();
  }
  auto output = git_command::output_with_env(
      repository, {"check-ref-format", fmt::format("refs/remotes/{}/HEAD", trimmed)}, {});
  if (!output) return std::unexpected(std::move(output.error()));
  if (!output->status.success()) return invalid();
  return trimmed;
}

Result<std::string> normalize_remote_url(std::string_view url, std::string_view label) {
  const std::string trimmed(support::utf8::trim(url));
  if (trimmed.empty()) return std::unexpected(refusal(fmt::format("{} is required", label)));
  // Checked before the remote is added, so a refused push URL leaves no
  // remote half set up.
  if (trimmed.starts_with('-')) {
    return std::unexpected(refusal(fmt::format("{} cannot begin with \"-\"", label)));
  }
  if (auto line_break = support::argument_text::line_breaking(trimmed, label)) {
    return std::unexpected(refusal(std::move(*line_break)));
  }
  if (trimmed.size() > kMaxRemoteUrlBytes) {
    return std::unexpected(
        refusal(fmt::format("{} is longer than {} bytes", label, kMaxRemoteUrlBytes)));
  }
  return trimmed;
}

Result<std::optional<std::string>> normalize_optional_remote_url(
    const std::optional<std::string>& url, std::string_view label) {
  if (!url) return std::optional<std::string>{};
  auto checked = normalize_remote_url(*url, label);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return std::optional<std::string>(std::move(*checked));
}

}  // namespace quorvanta::remote_actions
