// The parts of a repository a changing command changes, so that commands
// that cannot meet do not wait for each other. A fetch changes remote
// references only (the fast-forwards after it go through Git's own index
// lock, as a stage does); staging, discarding, line and hunk edits and a
// commit change the working tree and the index. Every other command may
// change both, and waits for, and holds up, both.

export type Lane = "workingTree" | "references";

const WORKING_TREE_ONLY: ReadonlySet<string> = new Set([
  "add_working_tree_path_to_gitignore",
  "apply_conflict_resolution",
  "apply_working_tree_hunk",
  "apply_working_tree_line",
  "commit_working_tree",
  "discard_all_working_tree_changes",
  "discard_working_tree_path",
  "edit_working_tree_line",
  "merge_working_tree_line_with_next",
  "merge_working_tree_line_with_previous",
  "move_working_tree_line",
  "split_working_tree_line",
  "stage_all_working_tree_changes",
  "stage_working_tree_paths",
  "unstage_working_tree_paths",
  "untrack_working_tree_paths",
]);

const REFERENCES_ONLY: ReadonlySet<string> = new Set(["fetch_all_remotes"]);

export function lanesOf(command: string): Lane[] {
  if (WORKING_TREE_ONLY.has(command)) return ["workingTree"];
  if (REFERENCES_ONLY.has(command)) return ["references"];
  return ["workingTree", "references"];
}

// A command of these repositories that waits for an earlier one (`behind`),
// or, with `behind` null, no longer waits.
export interface Waiting {
  paths: string[];
  command: string;
  behind: string | null;
}

// What the window calls the command a waiting one waits for.
const WAITED_FOR: Record<string, string> = {
  fetch_all_remotes: "the fetch",
  execute_pull: "the pull",
  pull_branch: "the pull",
  pull_local_branch: "the pull",
  execute_push: "the push",
  execute_stack_push: "the push",
  force_push_branch_with_lease: "the push",
  execute_branch_checkout: "the checkout",
  execute_commit_checkout: "the checkout",
  execute_merge: "the merge",
  execute_merge_into_branch: "the merge",
  execute_rebase: "the rebase",
  execute_rebase_branch: "the rebase",
  commit_working_tree: "the commit",
};

export const waitedFor = (command: string): string => WAITED_FOR[command] ?? "the action before it";
