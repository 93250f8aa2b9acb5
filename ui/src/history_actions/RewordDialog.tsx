import { Dialog } from "../common/Dialog";
import { useEffect, useState } from "react";
import { historyActionCommands } from "../bridge/history_actions";
import { errorText } from "../bridge/invoke";
import type { CommitMessageEditPlan } from "../action_records";
import { applyAnswer } from "../plans/apply_answer";
import { asksForReviewAgain } from "../plans/review_model";
import type { RepositoryView } from "../state/repository_view";
import { closeHistoryDialog } from "./history_dialogs";

// Rewording a commit: its message to edit, and a warning when a remote
// branch already has the commit.
export function RewordDialog({ view, commit }: { view: RepositoryView; commit: string }) {
  const [plan, setPlan] = useState<CommitMessageEditPlan | null>(null);
  const [title, setTitle] = useState("");
  const [description, setDescription] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  const load = async (reason: string | null) => {
    try {
      const answer = await historyActionCommands.planCommitMessageEdit(view.path, commit);
      setPlan(answer);
      setTitle(answer.subject);
      setDescription(answer.body.trim());
      setError(reason);
    } catch (failure) {
      setError(errorText(failure));
    }
  };
  useEffect(() => {
    void load(null);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [commit]);
  const save = async () => {
    if (!plan) return;
    setRunning(true);
    try {
      const answer = await historyActionCommands.editCommitMessage(view.path, plan.commit, plan.head, title, description);
      applyAnswer(view, answer, "local");
      closeHistoryDialog();
    } catch (failure) {
      const text = errorText(failure);
      if (asksForReviewAgain(text)) await load(text);
      else setError(text);
    }
    setRunning(false);
  };
  return (
    <Dialog
      label="Edit commit message"
      className="reword-dialog"
      onClose={closeHistoryDialog}
      onSubmit={() => void save()}
      onKeyDown={(event) => {
        if (event.key === "Enter" && event.ctrlKey) {
          event.preventDefault();
          void save();
        }
      }}
    >
      <div className="dialog__head">
        <h2>Edit message of {commit.slice(0, 7)}</h2>
      </div>
      {plan === null && error === null && <div className="progress-bar" />}
      {plan !== null && plan.remoteRefs.length > 0 && (
        <p className="plan-review__warning" role="note">
          {plan.remoteRefs.join(", ")} already {plan.remoteRefs.length === 1 ? "has" : "have"} this commit: rewording
          rewrites it and the commits after it, and publishing that needs a force push.
        </p>
      )}
      {plan !== null && (
        <div className="dialog__section">
          <label className="question__field">
            Title
            <input autoFocus value={title} onChange={(event) => setTitle(event.target.value)} />
          </label>
          <label className="question__field">
            Description
            <textarea rows={6} value={description} onChange={(event) => setDescription(event.target.value)} />
          </label>
        </div>
      )}
      {error !== null && <pre className="error-text selectable" role="alert">{error}</pre>}
      <div className="dialog__buttons">
        <button type="button" className="button" onClick={closeHistoryDialog}>
          Cancel
        </button>
        <button type="submit" className="button button--primary" title="Ctrl+Enter" disabled={!plan || running || title.trim() === ""}>
          Save message
        </button>
      </div>
    </Dialog>
  );
}
