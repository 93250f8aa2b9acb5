import { useEffect, useState } from "react";
import { shell } from "../bridge/desktop";
import type { SetupTool } from "../bridge/settings";
import { failureOf, setToolPath, useSetup } from "./setup_store";
import { blankProgramText, reportOf, useToolReport } from "./tool_report_store";

const TOOLS: { tool: SetupTool; label: string; program: string }[] = [
  { tool: "git", label: "Git", program: "git" },
  { tool: "gh", label: "GitHub CLI (gh)", program: "gh" },
];

function ToolPathField({ tool, label, program }: (typeof TOOLS)[number]) {
  const state = useSetup();
  const blank = blankProgramText(program, reportOf(useToolReport().reports, tool));
  const configured = (tool === "git" ? state.snapshot?.gitPath : state.snapshot?.ghPath) ?? null;
  const [text, setText] = useState(configured ?? "");
  useEffect(() => setText(configured ?? ""), [configured]);
  const busy = state.running !== null || state.snapshot === null;
  const changed = text.trim() !== (configured ?? "");
  const failed = failureOf(state, `path:${tool}`);
  return (
    <form
      className="setup-path"
      aria-label={`${label} path`}
      onSubmit={(event) => {
        event.preventDefault();
        if (changed) void setToolPath(tool, text);
      }}
    >
      <label className="field">
        <span>{label}</span>
        <span className="setup-path__row">
          <input
            value={text}
            placeholder={blank}
            spellCheck={false}
            onChange={(event) => setText(event.target.value)}
          />
          <button
            type="button"
            className="button button--small"
            disabled={busy}
            onClick={async () => {
              const chosen = await shell.chooseFile(`Choose the ${label} program`).catch(() => null);
              if (chosen !== null) setText(chosen);
            }}
          >
            Choose…
          </button>
          <button type="submit" className="button button--small" disabled={busy || !changed}>
            {state.running === `path:${tool}` ? "Saving…" : "Save"}
          </button>
          <button
            type="button"
            className="button button--small"
            disabled={busy || configured === null}
            title={`Use ${program} from the search path`}
            onClick={() => void setToolPath(tool, "")}
          >
            Clear
          </button>
        </span>
      </label>
      {failed !== null && (
        <pre className="error-text selectable" role="alert">
          {failed}
        </pre>
      )}
      <span className="muted small">
        {configured === null ? `Not set: ${blank}.` : `Set to ${configured}`}
      </span>
    </form>
  );
}

// The configured Git and gh programs: set to a full path, or cleared.
export function ToolPathsSection() {
  return (
    <div className="setup-paths">
      {TOOLS.map((entry) => (
        <ToolPathField key={entry.tool} {...entry} />
      ))}
    </div>
  );
}
