/*
 * Offers the arguments to each helper role in turn; the first to answer true takes the process and
 * the later ones are not called.
 */
#include "app/roles.hpp"

#include "claude/permission_prompt_role.hpp"
#include "git_authentication/ssh_role.hpp"
#include "history_actions/rebase_editor_role.hpp"

namespace quorvanta::app {

bool run_helper_role(std::span<const std::string> arguments) {
  return git_authentication::run_git_ssh(arguments) ||
         history_actions::run_interactive_rebase_sequence_editor(arguments) ||
         claude::run_claude_permission_prompt_server(arguments);
}

}  // namespace quorvanta::app
