/*
 * Works out which kind of SSH program the user has and rewrites Git's OpenSSH-style arguments for
 * it. The role first gets a variant name from the configured value or the command text, then
 * passes that name in with the arguments. PuTTY-style variants are translated word by word, and
 * other names keep the arguments as they are. For automatic runs the options against prompts are
 * added last but placed first, or the run is refused when the variant has none.
 */
#include "git_authentication/detail/ssh_variant.hpp"

#include "git_authentication/ssh_role.hpp"
#include "support/ascii.hpp"
#include "support/shell_command.hpp"

namespace quorvanta::git_authentication::detail {
namespace {

constexpr std::string_view kAutomaticPromptRefusal =
    "Automatic Git cannot safely disable prompts for this SSH variant. Fetch manually or "
    "configure an OpenSSH-compatible ssh.variant.";

bool is_plink_like(std::string_view variant) {
  return variant == "plink" || variant == "putty" || variant == "tortoiseplink" ||
         variant == "simple";
}

// PuTTY-style programs take the port as -P and know no -o options; Git's only
// -o (SendEnv= with its protocol version) is dropped.
std::expected<std::vector<std::string>, std::string> plink_arguments(
    std::string_view variant, std::span<const std::string> arguments) {
  std::vector<std::string> translated;
  for (std::size_t index = 0; index < arguments.size(); ++index) {
    const auto& argument = arguments[index];
    // Drops the option with its value: "-o", "SendEnv=GIT_PROTOCOL", "-p", "2222", "git@host"
    // becomes "-P", "2222", "git@host".
    if (argument == "-o") {
      // Must come before the next check, which reads the argument after "-o".
      if (index + 1 == arguments.size()) return std::unexpected(std::string("Missing SSH option"));
      if (!arguments[index + 1].starts_with("SendEnv=")) {
        return std::unexpected(
            std::string("The existing SSH variant does not support this option"));
      }
      ++index;
    } else if (argument == "-p") {
      if (variant == "simple") {
        return std::unexpected(std::string("The existing SSH variant does not support a port"));
      }
      // Only the flag changes; the port number is copied as an ordinary argument on the next pass.
      translated.emplace_back("-P");
    } else {
      translated.push_back(argument);
    }
  }
  return translated;
}

}  // namespace

std::string ssh_variant(const std::optional<std::string>& configured,
                        std::string_view detection_text) {
  if (configured) {
    auto variant = support::ascii::to_lower(*configured);
    // Any other configured name is returned as it is, even an unknown one, which variant_arguments
    // then handles like OpenSSH.
    if (variant != "auto") return variant;
  }
  // The order matters: "tortoiseplink" contains "plink", and a path such as "/opt/putty/plink"
  // must give "plink", not "putty".
  if (detection_text.contains("tortoiseplink")) return "tortoiseplink";
  if (detection_text.contains("plink")) return "plink";
  if (detection_text.contains("putty")) return "putty";
  return "ssh";
}

std::expected<std::vector<std::string>, std::string> variant_arguments(
    std::string_view variant, std::span<const std::string> arguments, bool automatic) {
  std::vector<std::string> translated;
  if (variant == "tortoiseplink") translated.emplace_back("-batch");
  if (is_plink_like(variant)) {
    auto rest = plink_arguments(variant, arguments);
    if (!rest) return rest;
    translated.insert(translated.end(), rest->begin(), rest->end());
  } else {
    translated.assign(arguments.begin(), arguments.end());
  }
  if (!automatic) return translated;

  std::vector<std::string> prefix;
  // These two get no option here that turns prompts off, so an automatic run ends with an error
  // instead of perhaps waiting for an answer.
  if (variant == "putty" || variant == "simple") {
    return std::unexpected(std::string(kAutomaticPromptRefusal));
  } else if (variant == "plink" || variant == "tortoiseplink") {
    prefix = {"-batch"};
  } else {
    prefix = {"-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes"};
  }
  // Options must precede the destination, and OpenSSH keeps the first value given, so the front is
  // where they surely hold.
  translated.insert(translated.begin(), prefix.begin(), prefix.end());
  return translated;
}

std::string git_ssh_command_text(const std::filesystem::path& executable) {
  // Uses the same marker constant that run_git_ssh compares with, so the command Git is given and
  // the check in the role can't drift apart.
  return support::shell_command_text(executable, kGitSshMarker);
}

}  // namespace quorvanta::git_authentication::detail
