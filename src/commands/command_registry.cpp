/*
 * Builds the registry that the dispatcher looks command names up in. An empty registry is passed
 * by reference through the register function of each area, which adds its handlers under their
 * names, and the filled registry is then returned by value to its new owner.
 */
#include "commands/areas.hpp"
#include "commands/registry.hpp"

namespace quorvanta::commands {

// A new area takes effect only once its register function is called here. Until then its names
// have no handler, and Dispatcher::dispatch returns false for them, even if the command table has
// their rows.
CommandRegistry build_command_registry() {
  CommandRegistry registry;
  register_composer_draft_commands(registry);
  register_desktop_commands(registry);
  register_diagnostics_commands(registry);
  register_git_operation_log_commands(registry);
  register_git_run_commands(registry);
  register_history_commands(registry);
  register_history_page_commands(registry);
  register_history_action_commands(registry);
  register_history_rewrite_commands(registry);
  register_repository_commands(registry);
  register_clone_commands(registry);
  register_worktree_commands(registry);
  register_commit_details_commands(registry);
  register_undo_actions_commands(registry);
  register_working_tree_commands(registry);
  register_working_tree_changes_commands(registry);
  register_working_tree_patch_commands(registry);
  register_read_backend_commands(registry);
  register_worktree_entries_commands(registry);
  register_stash_commands(registry);
  register_reflog_commands(registry);
  register_operation_recovery_commands(registry);
  register_branch_commands(registry);
  register_remote_commands(registry);
  register_hosting_commands(registry);
  register_terminal_commands(registry);
  register_agent_session_commands(registry);
  register_claude_session_commands(registry);
  register_codex_session_commands(registry);
  register_agent_tooling_commands(registry);
  register_onboarding_commands(registry);
  return registry;
}

}  // namespace quorvanta::commands
