#pragma once
// The user's own SSH set-up as Git would use it: the SSH variant and Git's
// arguments rewritten for it.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvanta::git_authentication::detail {

// The configured variant in lower case, unless there is none or it is "auto";
// then the variant the program text names ("tortoiseplink", "plink", "putty"),
// else "ssh". The detection text is expected in lower case already.
std::string ssh_variant(const std::optional<std::string>& configured,
                        std::string_view detection_text);

// Git's OpenSSH-style arguments as the variant takes them, with the options
// that keep an automatic run from prompting put first. The error is the text
// the role reports.
std::expected<std::vector<std::string>, std::string> variant_arguments(
    std::string_view variant, std::span<const std::string> arguments, bool automatic);

// The value of GIT_SSH_COMMAND that makes Git run this executable in its SSH
// role: the path single-quoted for the shell, then the marker.
std::string git_ssh_command_text(const std::filesystem::path& executable);

}  // namespace quorvanta::git_authentication::detail
