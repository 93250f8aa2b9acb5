import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./shell/App";
import { bringBackWindowDrafts } from "./working_tree/window_drafts";
// The window's styles, each beside the part of the screen it draws, kept in
// the one order the cascade was written for.
import "./styles.css";
import "./shell/frame.css";
import "./onboarding/welcome.css";
import "./shell/workspace.css";
import "./history/history.css";
import "./review/review.css";
import "./shell/console.css";
import "./settings/settings.css";
import "./history/undo_redo.css";
import "./working_tree/working_tree.css";
import "./shell/updates.css";
import "./terminals/terminals.css";
import "./agents/agent_panel.css";
import "./hosting/github_view.css";
import "./actions.css";

// The composers read their drafts as the page first draws.
void bringBackWindowDrafts().finally(() =>
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
