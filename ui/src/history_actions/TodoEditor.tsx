import { Dialog } from "../common/Dialog";
import { useEffect, useState } from "react";
import { historyActionCommands } from "../bridge/history_actions";
import { errorText } from "../bridge/invoke";
import type { InteractiveRebaseTodoPlan, TodoAction } from "../action_records";
import { applyAnswer } from "../plans/apply_answer";
import { asksForReviewAgain, short } from "../plans/review_model";
import type { RepositoryView } from "../state/repository_view";
import { closeHistoryDialog } from "./history_dialogs";
import { TODO_ACTIONS, initialLines, moved, todoItems, todoProblem, withAction, withMessage, type TodoLine } from "./todo_editor";

// The interactive rebase: a base to start from, then one line per commit,
// oldest first, each with its action; lines move with the arrows or
// Alt+↑/↓. Runs only when the rebase would accept the todo.
export function TodoEditor({ view, base }: { view: RepositoryView; base: string | null }) {
  const [plan, setPlan] = useState<InteractiveRebaseTodoPlan | null>(null);
  const [lines, setLines] = useState<TodoLine[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [replanned, setReplanned] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const load = async (chosenBase: string | null, reason: string | null) => {
    setPlan(null);
    try {
      const answer = await historyActionCommands.planInteractiveRebaseTodo(view.path, chosenBase);
      setPlan(answer);
      setLines(initialLines(answer));
      setError(null);
      setReplanned(reason);
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  useEffect(() => {
    void load(base, null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [base]);
  const problem = todoProblem(lines);
  const blocked = (plan?.dirtyPaths.length ?? 0) > 0;
  const start = async () => {
    if (!plan || problem !== null || blocked) return;
    setRunning(true);
    try {
      const answer = await historyActionCommands.executeInteractiveRebaseTodo(view.path, plan.base, plan.head, todoItems(lines));
      applyAnswer(view, answer, "local");
      closeHistoryDialog();
    } catch (failure) {
      const text = errorText(failure);
      if (asksForReviewAgain(text)) await load(plan.base, text);
      else setError(text);
    }
    setRunning(false);
  };
  return (
    <Dialog
      label="Interactive rebase"
      className="todo-editor"
      onClose={closeHistoryDialog}
      closable={!running}
      onSubmit={() => void start()}
    >
      <div className="dialog__head">
        <h2>Interactive rebase</h2>
      </div>
      {replanned !== null && (
        <div className="plan-review__replanned" role="status">
          <p>The repository changed since this was planned, so it was planned again:</p>
          <pre className="selectable">{replanned}</pre>
        </div>
      )}
      {plan === null && error === null && <div className="progress-bar" />}
      {plan !== null && (
        <>
          <label className="question__field">
            Base (the commits after it are rewritten)
            <select value={plan.base} onChange={(event) => void load(event.target.value, null)}>
              {plan.baseCandidates.some((candidate) => candidate.commit === plan.base) ? null : (
                <option value={plan.base}>{short(plan.base)}</option>
              )}
              {plan.baseCandidates.map((candidate) => (
                <option key={`${candidate.name}:${candidate.commit}`} value={candidate.commit}>
                  {candidate.name} · {short(candidate.commit)} · {candidate.commitCount} commits
                </option>
              ))}
            </select>
          </label>
          {blocked && (
            <div className="plan-review__block plan-review__block--blocking">
              <h3>Local changes block the rebase: commit, stash or discard them first</h3>
              <ul className="plan-review__paths mono">
                {plan.dirtyPaths.map((path) => (
                  <li key={path}>{path}</li>
                ))}
              </ul>
            </div>
          )}
          <p className="muted">Oldest first, in the order the commits are applied.</p>
          <ol className="todo-editor__lines">
            {lines.map((line, index) => (
              <li
                key={line.commit}
                className={`todo-line todo-line--${line.action}`}
                data-commit={line.commit}
                onKeyDown={(event) => {
                  if (!event.altKey || (event.key !== "ArrowUp" && event.key !== "ArrowDown")) return;
                  event.preventDefault();
                  setLines(moved(lines, index, index + (event.key === "ArrowUp" ? -1 : 1)));
                }}
              >
                <div className="todo-line__row">
                  <select
                    aria-label={`Action for ${short(line.commit)}`}
                    value={line.action}
                    onChange={(event) => setLines(withAction(lines, index, event.target.value as TodoAction))}
                  >
                    {TODO_ACTIONS.map((option) => (
                      <option key={option.action} value={option.action}>
                        {option.label}
                      </option>
                    ))}
                  </select>
                  <span className="mono muted">{short(line.commit)}</span>
                  <span className="todo-line__subject">{line.subject}</span>
                  <button type="button" className="icon-button" title="Move up (Alt+↑)" disabled={index === 0} onClick={() => setLines(moved(lines, index, index - 1))}>
                    ↑
                  </button>
                  <button
                    type="button"
                    className="icon-button"
                    title="Move down (Alt+↓)"
                    disabled={index === lines.length - 1}
                    onClick={() => setLines(moved(lines, index, index + 1))}
                  >
                    ↓
                  </button>
                </div>
                {line.action === "reword" && (
                  <textarea
                    aria-label={`New message for ${short(line.commit)}`}
                    rows={3}
                    value={line.message ?? ""}
                    onChange={(event) => setLines(withMessage(lines, index, event.target.value))}
                  />
                )}
              </li>
            ))}
          </ol>
        </>
      )}
      {problem !== null && <p className="error-inline" role="alert">{problem}</p>}
      {error !== null && <pre className="error-text selectable" role="alert">{error}</pre>}
      <div className="dialog__buttons">
        <button type="button" className="button" disabled={running} onClick={closeHistoryDialog}>
          Cancel
        </button>
        <button type="submit" className="button button--primary" disabled={!plan || running || problem !== null || blocked}>
          {running ? "Rebasing…" : "Start rebase"}
        </button>
      </div>
    </Dialog>
  );
}
