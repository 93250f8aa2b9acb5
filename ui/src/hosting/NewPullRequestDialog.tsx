import { useEffect, useState } from "react";
import { historyCommands } from "../bridge/history";
import { errorText } from "../bridge/invoke";
import { Dialog } from "../common/Dialog";
import { pullRequests, type PullRequestCreationOptions } from "../bridge/hosting";
import { plural } from "../plans/review_model";
import type { CommitDetails } from "../records";
import { FormFooter } from "./FormFooter";
import { announce, loadHosting } from "./hosting_store";
import { bodyWithLinkedIssues, linkedIssues } from "./pull_request_form";

// What the pull request would change: the head branch against the
// remote-tracking copy of the target branch, as the local clone has them.
function BranchComparison({ cwd, remote, base, head }: { cwd: string; remote: string; base: string; head: string }) {
  const [compared, setCompared] = useState<CommitDetails | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setCompared(null);
    setError(null);
    void historyCommands.queryCompareDiffDetails("new-pull-request-comparison", cwd, `refs/remotes/${remote}/${base}`, `refs/heads/${head}`).then(
      (answer) => {
        if (!answer.stale) setCompared(answer.value.commit);
      },
      (reason) => setError(errorText(reason)),
    );
  }, [cwd, remote, base, head]);
  return (
    <div className="dialog__section" aria-label="Comparison">
      <h3>
        {head} against {remote}/{base}
      </h3>
      {error !== null && <pre className="error-text">{error}</pre>}
      {compared === null && error === null && <div className="progress-bar" />}
      {compared !== null &&
        (compared.files.length === 0 ? (
          <p className="muted">No changes between the branches</p>
        ) : (
          <>
            <span className="muted">
              {plural(compared.files.length, "file")} · <span className="agent-added">+{compared.additions}</span>{" "}
              <span className="agent-removed">−{compared.deletions}</span>
            </span>
            <ul className="hosting-compare-files">
              {compared.files.map((file) => (
                <li key={file.path} className="mono">
                  <span className="muted">{file.status}</span> {file.path}
                  {file.additions !== null && <span className="agent-added"> +{file.additions}</span>}
                  {file.deletions !== null && <span className="agent-removed"> −{file.deletions}</span>}
                </li>
              ))}
            </ul>
          </>
        ))}
    </div>
  );
}

// The new pull-request form: source and target branches, title, description,
// draft and the issues it closes, with what the branches differ in.
export function NewPullRequestDialog({
  cwd,
  slug,
  remote,
  head,
  onClose,
}: {
  cwd: string;
  slug: string;
  remote: string;
  head: string | null;
  onClose: () => void;
}) {
  const [options, setOptions] = useState<PullRequestCreationOptions | null>(null);
  const [source, setSource] = useState(head ?? "");
  const [target, setTarget] = useState("");
  const [title, setTitle] = useState("");
  const [description, setDescription] = useState("");
  const [issues, setIssues] = useState("");
  const [draft, setDraft] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);
  useEffect(() => {
    void pullRequests.creationOptions(slug).then(
      (answer) => {
        setOptions(answer);
        setTarget(answer.defaultBranch);
      },
      (reason) => setError(errorText(reason)),
    );
  }, [slug]);

  const linked = linkedIssues(issues);
  const existing = options?.openPullRequests.find((pull) => pull.branch === source && pull.targetBranchName === target) ?? null;
  const problem =
    source === "" || target === ""
      ? "Choose both branches."
      : source === target
        ? "The branches are the same."
        : title.trim() === ""
          ? "Give the pull request a title."
          : linked.problem;
  const create = async () => {
    if (problem !== null || running) return;
    setRunning(true);
    setError(null);
    try {
      const result = await pullRequests.create(slug, {
        head: source,
        base: target,
        title: title.trim(),
        body: bodyWithLinkedIssues(description, linked.references ?? []),
        draft,
      });
      announce(
        result.created ? `Opened pull request ${result.number !== null ? `#${result.number}` : result.url}.` : "A pull request for these branches was already open.",
        result.url,
      );
      void loadHosting(slug);
      onClose();
    } catch (reason) {
      setError(errorText(reason));
      setRunning(false);
    }
  };
  const branches = options?.branches ?? [];
  const branchChoices = (chosen: string) => (chosen === "" || branches.includes(chosen) ? branches : [chosen, ...branches]);
  return (
    <Dialog label="New pull request" className="new-pull-request-dialog" onClose={onClose} onSubmit={() => void create()} busy={options === null || running}>
      <div className="dialog__head">
        <h2>New pull request on {slug}</h2>
      </div>
      {options === null && error === null && <div className="progress-bar" />}
      <div className="dialog__section hosting-branch-pair">
        <label className="field">
          Merge
          <select aria-label="Source branch" value={source} onChange={(event) => setSource(event.target.value)}>
            {source === "" && <option value="">Choose…</option>}
            {branchChoices(source).map((branch) => (
              <option key={branch} value={branch}>
                {branch}
              </option>
            ))}
          </select>
        </label>
        <label className="field">
          into
          <select aria-label="Target branch" value={target} onChange={(event) => setTarget(event.target.value)}>
            {branchChoices(target).map((branch) => (
              <option key={branch} value={branch}>
                {branch}
              </option>
            ))}
          </select>
        </label>
        {options !== null && !options.branchesComplete && <span className="muted">GitHub listed only some of the branches.</span>}
      </div>
      {existing !== null && (
        <p className="muted" role="note">
          #{existing.number} “{existing.title}” is already open for these branches.
        </p>
      )}
      <div className="dialog__section">
        <label className="field">
          Title
          <input autoFocus value={title} onChange={(event) => setTitle(event.target.value)} />
        </label>
        <label className="field">
          Description
          <textarea rows={6} value={description} onChange={(event) => setDescription(event.target.value)} />
        </label>
        <label className="field">
          Closes issues
          <input placeholder="#12, #15" value={issues} aria-invalid={linked.problem !== null} onChange={(event) => setIssues(event.target.value)} />
        </label>
        <label className="hosting-input--check">
          <input type="checkbox" checked={draft} onChange={(event) => setDraft(event.target.checked)} /> Draft
        </label>
      </div>
      {source !== "" && target !== "" && source !== target && <BranchComparison cwd={cwd} remote={remote} base={target} head={source} />}
      {problem !== null && options !== null && <p className="muted">{problem}</p>}
      <FormFooter
        error={error}
        onCancel={onClose}
        submit={running ? "Creating…" : draft ? "Create draft" : "Create pull request"}
        disabled={problem !== null || running || options === null}
      />
    </Dialog>
  );
}
