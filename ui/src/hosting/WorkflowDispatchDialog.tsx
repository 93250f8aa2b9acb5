import { useEffect, useMemo, useState } from "react";
import { errorText } from "../bridge/invoke";
import { Dialog } from "../common/Dialog";
import { workflowDispatch, type HostingWorkflow, type WorkflowDispatchRef } from "../bridge/hosting";
import { useStore } from "../state/store";
import { FormFooter } from "./FormFooter";
import { announce, loadHosting } from "./hosting_store";
import { pushSentence, WorkflowBranchPush } from "./workflow_branch_push";
import { checkInputs, initialValues, workflowTrigger, type InputValues, type WorkflowInput, type WorkflowTrigger } from "./workflow_inputs";

const fullName = (reference: WorkflowDispatchRef) => `refs/${reference.kind === "tag" ? "tags" : "heads"}/${reference.name}`;

interface Loaded {
  trigger: WorkflowTrigger | null;
  problem: string | null;
  branches: WorkflowDispatchRef[];
  complete: boolean;
}

function InputField({
  input,
  value,
  problem,
  environments,
  onChange,
}: {
  input: WorkflowInput;
  value: string | boolean;
  problem: string | undefined;
  environments: string[] | null;
  onChange: (value: string | boolean) => void;
}) {
  const label = (
    <span>
      <span className="mono">{input.name}</span>
      {input.required && <span aria-label="required"> *</span>}
      {input.description !== "" && <span className="muted"> — {input.description}</span>}
    </span>
  );
  if (input.type === "boolean") {
    return (
      <label className="hosting-input hosting-input--check" data-input={input.name}>
        <input type="checkbox" checked={value === true} onChange={(event) => onChange(event.target.checked)} />
        {label}
      </label>
    );
  }
  const choices = input.type === "choice" ? input.options : input.type === "environment" ? environments : null;
  return (
    <label className="field hosting-input" data-input={input.name}>
      {label}
      {choices !== null ? (
        <select value={String(value)} aria-invalid={problem !== undefined} onChange={(event) => onChange(event.target.value)}>
          {!input.required && <option value="">(default)</option>}
          {input.required && !choices.includes(String(value)) && <option value="">Choose…</option>}
          {choices.map((choice) => (
            <option key={choice} value={choice}>
              {choice}
            </option>
          ))}
        </select>
      ) : (
        <input
          value={String(value)}
          inputMode={input.type === "number" ? "decimal" : undefined}
          aria-invalid={problem !== undefined}
          onChange={(event) => onChange(event.target.value)}
        />
      )}
      {problem !== undefined && <span className="error-text">{problem}</span>}
    </label>
  );
}

// The run-workflow form: a branch or tag, and the fields of the inputs that
// the workflow's manual trigger declares on that reference.
// The repository at `cwd` reaches GitHub through `remote`: a branch the remote
// lacks at its current commit is pushed, once confirmed, before the run.
export function WorkflowDispatchDialog({
  slug,
  cwd,
  remote,
  workflow,
  onClose,
}: {
  slug: string;
  cwd: string;
  remote: string;
  workflow: HostingWorkflow;
  onClose: () => void;
}) {
  const push = useMemo(() => new WorkflowBranchPush(cwd, remote), [cwd, remote]);
  const pushing = useStore(push);
  // The user's choice of reference; until there is one, the default branch.
  const [chosen, setChosen] = useState<string | null>(null);
  const [defaultBranch, setDefaultBranch] = useState<string | null>(null);
  const reference = chosen ?? defaultBranch;
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [tags, setTags] = useState<WorkflowDispatchRef[]>([]);
  const [environments, setEnvironments] = useState<string[] | null>(null);
  const [values, setValues] = useState<InputValues>({});
  const [problems, setProblems] = useState<Record<string, string>>({});
  const [error, setError] = useState<string | null>(null);
  const [running, setRunning] = useState(false);

  useEffect(() => {
    void workflowDispatch.tags(slug).then((answer) => setTags(answer.references), () => setTags([]));
    void workflowDispatch.environments(slug).then((answer) => setEnvironments(answer.complete ? answer.names : null), () => setEnvironments(null));
  }, [slug]);

  useEffect(() => {
    setLoaded(null);
    setError(null);
    void (async () => {
      try {
        const answer = await workflowDispatch.definition("workflow-dispatch-definition", slug, workflow.id, chosen);
        if (answer.stale) return;
        const definition = answer.value;
        let trigger: WorkflowTrigger | null = null;
        let problem: string | null = null;
        try {
          trigger = workflowTrigger(definition.workflowYaml);
        } catch (reason) {
          problem = errorText(reason);
        }
        setDefaultBranch(`refs/heads/${definition.defaultBranch}`);
        setLoaded({ trigger, problem, branches: definition.references, complete: definition.referencesComplete });
        setValues(trigger?.manual ? initialValues(trigger.inputs) : {});
        setProblems({});
      } catch (reason) {
        setError(errorText(reason));
      }
    })();
  }, [slug, workflow.id, chosen]);

  const inputs = loaded?.trigger?.manual ? loaded.trigger.inputs : [];
  const canRun = loaded?.trigger?.manual === true && reference !== null && !running;
  const run = async () => {
    if (!canRun || reference === null) return;
    const checked = checkInputs(inputs, values, environments);
    setProblems(checked.problems);
    if (Object.keys(checked.problems).length > 0) return;
    setRunning(true);
    setError(null);
    const clear = pushing.plan !== null ? await push.push() : await push.ready(reference);
    if (!clear) {
      setRunning(false);
      return;
    }
    try {
      const url = await workflowDispatch.dispatch(slug, workflow.id, reference.replace(/^refs\/(heads|tags)\//, ""), checked.inputs);
      announce(url === null ? `GitHub accepted the run of ${workflow.name}.` : `${workflow.name} was started.`, url);
      void loadHosting(slug);
      onClose();
    } catch (reason) {
      setError(errorText(reason));
      setRunning(false);
    }
  };

  const references = [...(loaded?.branches ?? []), ...tags];
  return (
    <Dialog label="Run workflow" className="workflow-dispatch-dialog" onClose={onClose} onSubmit={() => void run()} busy={loaded === null || running}>
      <div className="dialog__head">
        <h2>Run {workflow.name}</h2>
      </div>
      {loaded === null && error === null && <div className="progress-bar" />}
      <div className="dialog__section">
        <label className="field">
          Branch or tag
          <select aria-label="Branch or tag" value={reference ?? ""} disabled={reference === null} onChange={(event) => {
              setChosen(event.target.value);
              push.reset();
            }}>
            {reference !== null && !references.some((candidate) => fullName(candidate) === reference) && (
              <option value={reference}>{reference.replace(/^refs\/(heads|tags)\//, "")}</option>
            )}
            <optgroup label="Branches">
              {references
                .filter((candidate) => candidate.kind === "branch")
                .map((candidate) => (
                  <option key={fullName(candidate)} value={fullName(candidate)}>
                    {candidate.name}
                  </option>
                ))}
            </optgroup>
            {tags.length > 0 && (
              <optgroup label="Tags">
                {tags.map((candidate) => (
                  <option key={fullName(candidate)} value={fullName(candidate)}>
                    {candidate.name}
                  </option>
                ))}
              </optgroup>
            )}
          </select>
        </label>
        {loaded !== null && !loaded.complete && <span className="muted">GitHub listed only some of the branches.</span>}
      </div>
      {loaded?.problem && <pre className="error-text">{loaded.problem}</pre>}
      {loaded?.trigger?.manual === false && (
        <p className="muted" role="note">
          This workflow cannot be run by hand on this reference: its file has no workflow_dispatch trigger.
        </p>
      )}
      {inputs.length > 0 && (
        <div className="dialog__section" aria-label="Inputs">
          <h3>Inputs</h3>
          {inputs.map((input) => (
            <InputField
              key={input.name}
              input={input}
              value={values[input.name] ?? input.defaultValue}
              problem={problems[input.name]}
              environments={environments}
              onChange={(value) => setValues((current) => ({ ...current, [input.name]: value }))}
            />
          ))}
        </div>
      )}
      {pushing.plan !== null && (
        <p className="dialog__section" role="note" aria-label="Push first">
          {pushSentence(pushing.plan)}
        </p>
      )}
      <FormFooter
        error={error ?? pushing.error}
        onCancel={onClose}
        submit={
          running
            ? "Starting…"
            : pushing.plan !== null
              ? `Push ${pushing.plan.branch} and run`
              : pushing.unchecked
                ? "Run without checking"
                : "Run workflow"
        }
        disabled={!canRun}
      />
    </Dialog>
  );
}
