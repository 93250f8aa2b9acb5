import { useEffect } from "react";
import { HistoryGraph } from "./HistoryGraph";
import { useHistoryRowHooks } from "./history_actions/row_hooks";
import { ChangedTagsDialog } from "./remotes/ChangedTagsDialog";
import { ReorderSessionBar } from "./history_actions/ReorderSessionBar";
import { LeftoverStashNotice } from "./recovery/LeftoverStashNotice";
import { RecoveryBanner } from "./recovery/RecoveryBanner";
import { Resizer, useRememberedSize } from "./Resizer";
import { ReviewPane } from "./ReviewPane";
import { Sidebar } from "./Sidebar";
import type { RepositoryView } from "./state/repository_view";

// The row hooks read the stores the history actions need; keeping them here means a change
// there redraws the history list only, not the sidebar and the review pane beside it.
function HistoryWithActions({ view }: { view: RepositoryView }) {
  const hooks = useHistoryRowHooks(view);
  return <HistoryGraph view={view} hooks={hooks} />;
}

export function RepositoryWorkspace({ view }: { view: RepositoryView }) {
  const [sidebar, setSidebar] = useRememberedSize("sidebar", 260);
  // Wide enough for code with its blame column beside it.
  const [review, setReview] = useRememberedSize("review", 560);
  useEffect(() => view.start(), [view]);
  // The review pane takes its remembered width as long as the history keeps 300 px.
  return (
    <>
      <RecoveryBanner view={view} />
      <LeftoverStashNotice view={view} />
      <ReorderSessionBar path={view.path} />
      <ChangedTagsDialog view={view} />
      <div
        className="workspace"
        style={{
          gridTemplateColumns: `${sidebar}px 4px minmax(300px, 1fr) 4px min(${review}px, calc(100vw - ${sidebar}px - 308px))`,
        }}
      >
        <Sidebar view={view} />
        <Resizer size={sidebar} onResize={setSidebar} direction={1} min={160} max={520} label="Sidebar width" />
        <HistoryWithActions view={view} />
        <Resizer size={review} onResize={setReview} direction={-1} min={280} max={1200} label="Review pane width" />
        <ReviewPane view={view} />
      </div>
    </>
  );
}
