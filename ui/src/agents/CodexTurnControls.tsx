import {
  APPROVAL_POLICIES,
  SANDBOX_POLICIES,
  effortsFor,
  type CodexModel,
  type CodexTurnChoices,
} from "./codex_turn_options";

// The choices a new Codex turn is sent with: model, reasoning effort,
// planning first, approvals and sandbox. They stay for the next turns.
export function CodexTurnControls({
  models,
  choices,
  onChange,
}: {
  models: CodexModel[];
  choices: CodexTurnChoices;
  onChange: (choices: CodexTurnChoices) => void;
}) {
  const efforts = effortsFor(models, choices.model);
  const chooseModel = (model: string) =>
    // An effort the new model does not support is left to Codex.
    onChange({ ...choices, model, effort: effortsFor(models, model).includes(choices.effort) ? choices.effort : "" });
  return (
    <>
      {models.length > 0 && (
        <select aria-label="Model" value={choices.model} onChange={(event) => chooseModel(event.target.value)}>
          <option value="">Default model</option>
          {models.map((model) => (
            <option key={model.id} value={model.id}>
              {model.id}
            </option>
          ))}
        </select>
      )}
      {efforts.length > 0 && (
        <select
          aria-label="Reasoning effort"
          value={choices.effort}
          onChange={(event) => onChange({ ...choices, effort: event.target.value })}
        >
          <option value="">Default effort</option>
          {efforts.map((effort) => (
            <option key={effort} value={effort}>
              {effort} effort
            </option>
          ))}
        </select>
      )}
      <label className="prompt__toggle" title="Codex plans the work with you before it changes anything">
        <input
          type="checkbox"
          checked={choices.planMode}
          onChange={(event) => onChange({ ...choices, planMode: event.target.checked })}
        />
        Plan first
      </label>
      <select
        aria-label="Approvals"
        value={choices.approvalPolicy}
        onChange={(event) => onChange({ ...choices, approvalPolicy: event.target.value })}
      >
        <option value="">Default approvals</option>
        {APPROVAL_POLICIES.map(({ value, label }) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
      <select
        aria-label="Sandbox"
        value={choices.sandboxPolicy}
        onChange={(event) => onChange({ ...choices, sandboxPolicy: event.target.value })}
      >
        <option value="">Default sandbox</option>
        {SANDBOX_POLICIES.map(({ value, label }) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
    </>
  );
}
