import { useState } from "react";
import { Dialog } from "../common/Dialog";
import { editableInput, sessionScope, type ApprovalChoice, type ApprovalRequest } from "./approvals";
import { answerApproval } from "./live_sessions_store";

// The dialog's title: what the agent asks to do.
function askText(request: ApprovalRequest): string {
  if (request.agent === "claude") return `Claude Code asks to use ${request.toolName}`;
  return request.command !== null || request.toolName === "Command" ? "Codex asks to run a command" : "Codex asks to change files";
}

// What the agent wants to do, above the input.
function Subject({ request }: { request: ApprovalRequest }) {
  return (
    <dl className="approval__subject">
      {request.agent === "claude" && (
        <>
          <dt>Tool</dt>
          <dd className="mono">{request.toolName}</dd>
        </>
      )}
      {request.filePath !== null && (
        <>
          <dt>File</dt>
          <dd className="mono selectable">{request.filePath}</dd>
        </>
      )}
      {request.command !== null && (
        <>
          <dt>Command</dt>
          <dd className="mono selectable">{request.command}</dd>
        </>
      )}
      {request.reason !== null && (
        <>
          <dt>Reason</dt>
          <dd>{request.reason}</dd>
        </>
      )}
    </dl>
  );
}

// The agent asks before it uses a tool: allow once, allow the same for the
// rest of the session, allow with an edited input, or deny with a message.
// Escape puts the question aside unanswered; the agent keeps waiting.
export function ApprovalDialog({
  sessionId,
  request,
  onSetAside,
}: {
  sessionId: string;
  request: ApprovalRequest;
  onSetAside: () => void;
}) {
  const [editing, setEditing] = useState(false);
  const [inputText, setInputText] = useState(() => editableInput(request));
  const [denial, setDenial] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const scope = sessionScope(request);

  const answer = async (choice: ApprovalChoice) => {
    setBusy(true);
    const failure = await answerApproval(sessionId, request, choice);
    setBusy(false);
    setError(failure);
  };

  return (
    <Dialog label="Tool approval" className="approval" onClose={onSetAside} busy={busy}>
      <header className="dialog__head">
        <h2>{askText(request)}</h2>
      </header>
      <section className="dialog__section">
        <Subject request={request} />
        {editing ? (
          <label className="field">
            <span>Input (JSON)</span>
            <textarea
              aria-label="Tool input"
              className="mono"
              rows={8}
              spellCheck={false}
              value={inputText}
              onChange={(event) => setInputText(event.target.value)}
            />
          </label>
        ) : (
          request.agent === "claude" && <pre className="approval__input selectable">{editableInput(request)}</pre>
        )}
        {request.agent === "claude" && (
          <label className="field">
            <span>Message to Claude Code when denying</span>
            <input
              aria-label="Denial message"
              value={denial}
              placeholder="Why not, or what to do instead"
              onChange={(event) => setDenial(event.target.value)}
            />
          </label>
        )}
        {error !== null && <pre className="error-text selectable">{error}</pre>}
      </section>
      <div className="dialog__buttons">
        {request.agent === "claude" &&
          (editing ? (
            <button className="button" disabled={busy} onClick={() => void answer({ kind: "allowEdited", inputText })}>
              Allow with this input
            </button>
          ) : (
            <button className="button" disabled={busy} onClick={() => setEditing(true)}>
              Edit input
            </button>
          ))}
        {request.proposedRule !== null && (
          <button className="button" disabled={busy} onClick={() => void answer({ kind: "allowRule" })}>
            Always allow commands starting with “{request.proposedRule.join(" ")}”
          </button>
        )}
        <button className="button" disabled={busy} onClick={() => void answer({ kind: "allowForSession" })}>
          Allow {scope} for this session
        </button>
        <button className="button button--danger" disabled={busy} onClick={() => void answer({ kind: "deny", message: denial })}>
          Deny
        </button>
        <button className="button button--primary" disabled={busy} onClick={() => void answer({ kind: "allow" })}>
          Allow
        </button>
      </div>
    </Dialog>
  );
}
