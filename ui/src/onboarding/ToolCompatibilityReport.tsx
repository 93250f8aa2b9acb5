import { useState } from "react";
import type { CapabilityResult } from "../bridge/settings";
import {
  PROBES,
  loadToolReport,
  probeAvailable,
  runProbe,
  toolRows,
  useToolReport,
  type ToolRow,
} from "./tool_report_store";

function CapabilityRows({ rows }: { rows: CapabilityResult[] }) {
  return (
    <ul className="capability-list">
      {rows.map((row) => (
        <li key={row.id} className="capability">
          <span className={`capability__status capability__status--${row.status}`}>{row.status}</span>
          <span className="capability__label">{row.label}</span>
          <span className="capability__detail muted">{row.detail}</span>
        </li>
      ))}
    </ul>
  );
}

function ProbeControl({ row }: { row: ToolRow }) {
  const state = useToolReport();
  if (row.probe === null) return null;
  const probe = state.probes[row.probe];
  return (
    <div className="tool-probe">
      <button
        className="button button--small"
        disabled={!probeAvailable(row, state.probes)}
        onClick={() => row.probe && void runProbe(row.probe)}
      >
        {probe.running ? "Checking…" : PROBES[row.probe].action}
      </button>
      {probe.result && (
        <span className="tool-probe__result" role="status">
          <span className={`capability__status capability__status--${probe.result.status}`}>{probe.result.status}</span>{" "}
          {probe.result.detail}
        </span>
      )}
      {probe.error !== null && (
        <span className="error-text selectable" role="alert">
          {probe.error}
        </span>
      )}
    </div>
  );
}

function ToolEntry({ row }: { row: ToolRow }) {
  const [open, setOpen] = useState(false);
  return (
    <li className="tool-entry" aria-label={row.label}>
      <div className="tool-entry__head">
        <span className={`tool-entry__status tool-entry__status--${row.status}`}>{row.statusWord}</span>
        <span className="tool-entry__label">{row.label}</span>
        <span className="tool-entry__counts">
          {row.counts.map((entry) => (
            <span key={entry.status} className={`capability__status capability__status--${entry.status}`}>
              {entry.count} {entry.status}
            </span>
          ))}
        </span>
        <button className="button button--tiny" aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? "Hide features" : `Features (${row.capabilities.length})`}
        </button>
      </div>
      {row.path !== null && (
        <div className="mono small selectable muted">{[row.version, row.path].filter((part) => part !== null).join(" · ")}</div>
      )}
      {row.status !== "detected" && <div className="small">{row.message}</div>}
      <ProbeControl row={row} />
      {open && <CapabilityRows rows={row.capabilities} />}
    </li>
  );
}

// Git, Claude Code, Codex and the GitHub CLI: found or not, their versions,
// feature by feature what they support, the probes, and a refresh.
export function ToolCompatibilityReport() {
  const state = useToolReport();
  return (
    <div className="tool-report" aria-busy={state.loading}>
      <div className="setup-actions">
        <button className="button button--small" disabled={state.loading} onClick={() => void loadToolReport(true)}>
          {state.loading ? "Looking for tools…" : "Refresh"}
        </button>
      </div>
      {state.error !== null && (
        <pre className="error-text selectable" role="alert">
          {state.error}
        </pre>
      )}
      {state.reports === null ? (
        state.loading && <p className="muted">Looking for Git, Claude Code, Codex and the GitHub CLI…</p>
      ) : (
        <ul className="tool-list">
          {toolRows(state.reports).map((row) => (
            <ToolEntry key={row.tool} row={row} />
          ))}
        </ul>
      )}
    </div>
  );
}
