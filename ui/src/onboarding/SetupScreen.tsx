import { useEffect } from "react";
import "./onboarding.css";
import { SshKeySection } from "./SshKeySection";
import { ToolCompatibilityReport } from "./ToolCompatibilityReport";
import { ToolPathsSection } from "./ToolPathsSection";
import { leaveSetupScreen } from "./setup_store";
import { loadToolReport } from "./tool_report_store";

// The first run's set-up, in place of the start screen: the tools found and
// their paths, then the SSH key Git uses for GitHub. Everything here stays in
// Settings.
export function SetupScreen() {
  useEffect(() => {
    void loadToolReport();
  }, []);
  return (
    <main className="setup-screen" aria-label="Set-up">
      <div className="welcome setup-screen__body">
        <header className="setup-screen__head">
          <h1>Set up Quorvanta</h1>
          <p className="muted">
            Check the tools Quorvanta found and choose how Git reaches GitHub. You can change all of this later in
            Settings.
          </p>
        </header>
        <section aria-label="Tools">
          <h2>1 · Tools</h2>
          <ToolCompatibilityReport />
          <ToolPathsSection />
        </section>
        <section aria-label="GitHub SSH key">
          <h2>2 · GitHub SSH key</h2>
          <SshKeySection />
        </section>
        <div className="setup-actions">
          <button className="button button--primary" onClick={leaveSetupScreen}>
            Continue to Quorvanta
          </button>
        </div>
      </div>
    </main>
  );
}
