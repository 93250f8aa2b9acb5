import { useEffect } from "react";
import "./onboarding.css";
import { SshKeySection } from "./SshKeySection";
import { ToolCompatibilityReport } from "./ToolCompatibilityReport";
import { ToolPathsSection } from "./ToolPathsSection";
import { loadSetup } from "./setup_store";
import { loadToolReport } from "./tool_report_store";

// The Tools and SSH sections of Settings: what the set-up screen shows. The
// report finds Claude Code and Codex where the Coding agents section says.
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
        <ToolCompatibilityReport />
      </section>
      <section className="dialog__section" aria-label="GitHub SSH key">
        <h3>GitHub SSH key</h3>
        <SshKeySection />
      </section>
    </>
  );
}
