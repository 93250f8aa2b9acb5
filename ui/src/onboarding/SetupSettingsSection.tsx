import { useEffect } from "react";
import type { AgentName } from "../bridge";
import { changeAgentDetection, useAgentDetection } from "../state/agent_detection";
import "./onboarding.css";
import { SshKeySection } from "./SshKeySection";
import { ToolCompatibilityReport } from "./ToolCompatibilityReport";
import { ToolPathsSection } from "./ToolPathsSection";
import { loadSetup } from "./setup_store";
import { loadToolReport } from "./tool_report_store";

const AGENTS: { agent: AgentName; label: string }[] = [
  { agent: "claude", label: "Claude Code" },
  { agent: "codex", label: "Codex" },
];

// Whether each coding agent is looked for, and where; a change reads the report again.
function AgentDetectionFields() {
  const settings = useAgentDetection();
  return (
    <div className="setup-paths">
      {AGENTS.map(({ agent, label }) => (
        <div key={agent} className="setup-path">
          <label className="field field--inline">
            <input
              type="checkbox"
              checked={settings[agent].enabled}
              onChange={(event) => {
                changeAgentDetection(agent, { enabled: event.target.checked });
                void loadToolReport();
              }}
            />
            <span>Look for {label}</span>
          </label>
          <label className="field">
            <span>{label} program</span>
            <input
              value={settings[agent].executablePath}
              placeholder={`${agent} on the search path`}
              spellCheck={false}
              disabled={!settings[agent].enabled}
              onChange={(event) => changeAgentDetection(agent, { executablePath: event.target.value })}
              onBlur={() => void loadToolReport()}
            />
          </label>
        </div>
      ))}
    </div>
  );
}

// The Tools and SSH sections of Settings: what the set-up screen shows.
export function SetupSettingsSection() {
  useEffect(() => {
    void loadSetup();
    void loadToolReport();
  }, []);
  return (
    <>
      <section className="dialog__section" aria-label="Tools">
        <h3>Tools</h3>
        <ToolPathsSection />
        <AgentDetectionFields />
        <ToolCompatibilityReport />
      </section>
      <section className="dialog__section" aria-label="GitHub SSH key">
        <h3>GitHub SSH key</h3>
        <SshKeySection />
      </section>
    </>
  );
}
