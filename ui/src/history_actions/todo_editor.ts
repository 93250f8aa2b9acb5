// The interactive rebase todo as the editor holds it: one line per commit,
// oldest first as Git applies them, each with its action and, for a reword,
// the new message.

import type { InteractiveRebaseTodoPlan, TodoAction, TodoItem } from "../action_records";

export interface TodoLine extends TodoItem {
  subject: string;
}

export const TODO_ACTIONS: { action: TodoAction; label: string }[] = [
  { action: "pick", label: "Pick" },
  { action: "reword", label: "Reword" },
  { action: "edit", label: "Edit (stop)" },
  { action: "squash", label: "Squash into previous" },
  { action: "fixup", label: "Fix up into previous" },
  { action: "drop", label: "Drop" },
];

export function initialLines(plan: InteractiveRebaseTodoPlan): TodoLine[] {
  return plan.commits.map((commit) => ({ commit: commit.id, action: "pick", message: null, subject: commit.subject }));
}

export function withAction(lines: TodoLine[], index: number, action: TodoAction): TodoLine[] {
  return lines.map((line, at) =>
    at !== index
      ? line
      : { ...line, action, message: action === "reword" ? (line.message ?? line.subject) : line.message },
  );
}

export function withMessage(lines: TodoLine[], index: number, message: string): TodoLine[] {
  return lines.map((line, at) => (at === index ? { ...line, message } : line));
}

export function moved(lines: TodoLine[], from: number, to: number): TodoLine[] {
  if (from === to || from < 0 || to < 0 || from >= lines.length || to >= lines.length) return lines;
  const next = [...lines];
  const [line] = next.splice(from, 1);
  next.splice(to, 0, line);
  return next;
}

// Why the todo cannot run as it stands, in the words the rebase itself
// would refuse it with; null when it can.
export function todoProblem(lines: TodoLine[]): string | null {
  const firstKept = lines.find((line) => line.action !== "drop");
  if (firstKept && (firstKept.action === "squash" || firstKept.action === "fixup")) {
    return "the first commit cannot be squashed or fixed up";
  }
  if (lines.some((line) => line.action === "reword" && (line.message ?? "").trim() === "")) {
    return "reworded commits require a commit message";
  }
  return null;
}

// The items sent to the rebase: only a reword carries its message.
export function todoItems(lines: TodoLine[]): TodoItem[] {
  return lines.map((line) => ({
    commit: line.commit,
    action: line.action,
    message: line.action === "reword" ? (line.message ?? "") : null,
  }));
}
