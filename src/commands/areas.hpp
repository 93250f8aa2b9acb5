#pragma once
// One register function per command area; build_command_registry calls each.

namespace quorvanta::commands {

class CommandRegistry;

void register_composer_draft_commands(CommandRegistry& registry);
void register_desktop_commands(CommandRegistry& registry);
void register_diagnostics_commands(CommandRegistry& registry);
void register_git_operation_log_commands(CommandRegistry& registry);
void register_git_run_commands(CommandRegistry& registry);
void register_history_commands(CommandRegistry& registry);
void register_history_page_commands(CommandRegistry& registry);
void register_history_action_commands(CommandRegistry& registry);
void register_history_rewrite_commands(CommandRegistry& registry);
void register_repository_commands(CommandRegistry& registry);
void register_clone_commands(CommandRegistry& registry);
void register_worktree_commands(CommandRegistry& registry);
void register_commit_details_commands(CommandRegistry& registry);
void register_undo_actions_commands(CommandRegistry& registry);
void register_working_tree_commands(CommandRegistry& registry);
void register_working_tree_changes_commands(CommandRegistry& registry);
void register_working_tree_patch_commands(CommandRegistry& registry);
void register_read_backend_commands(CommandRegistry& registry);
void register_worktree_entries_commands(CommandRegistry& registry);
void register_stash_commands(CommandRegistry& registry);
void register_reflog_commands(CommandRegistry& registry);
void register_operation_recovery_commands(CommandRegistry& registry);
void register_branch_commands(CommandRegistry& registry);
void register_remote_commands(CommandRegistry& registry);
void register_hosting_commands(CommandRegistry& registry);
void register_terminal_commands(CommandRegistry& registry);
void register_agent_session_commands(CommandRegistry& registry);
void register_claude_session_commands(CommandRegistry& registry);
void register_codex_session_commands(CommandRegistry& registry);
void register_agent_tooling_commands(CommandRegistry& registry);
void register_onboarding_commands(CommandRegistry& registry);

}  // namespace quorvanta::commands
