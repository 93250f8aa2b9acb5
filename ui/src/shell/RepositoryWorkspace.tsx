import { useEffect } from "react";
import { HistoryGraph } from "../history/HistoryGraph";
import { useHistoryRowHooks } from "../history_actions/row_hooks";
import { ChangedTagsDialog } from "../remotes/ChangedTagsDialog";
import { ReorderSessionBar } from "../history_actions/ReorderSessionBar";
import { LeftoverStashNotice } from "../recovery/LeftoverStashNotice";
import { RecoveryBanner } from "../recovery/RecoveryBanner";
import { UnmergedBanner } from "../recovery/UnmergedBanner";
import { Resizer, useRememberedSize } from "../common/Resizer";
import { ReviewPane } from "../review/ReviewPane";
import { Sidebar } from "./Sidebar";
import type { RepositoryView } from "../state/repository_view";
import { useSelected } from "../state/store";

// The row hooks read the stores the history actions need; keeping them here means a change
// there redraws the history list only, not the sidebar and the review pane beside it.
function HistoryWithActions({ view }: { view: RepositoryView }) {
  const hooks = useHistoryRowHooks(view);
  return <HistoryGraph view={view} hooks={hooks} />;
}

// The review pane's width: the remembered one, but never more than its share
// of the window, so the history's subjects stay readable; with nothing to
// show it keeps to its narrowest.
export function reviewColumn(remembered: number, sidebar: number, empty: boolean): string {
  const share = empty ? `${REVIEW_MIN}px` : `${remembered}px, ${REVIEW_SHARE}vw`;
  return `min(${share}, calc(100vw - ${sidebar}px - 308px))`;
}

const REVIEW_MIN = 280;
const REVIEW_SHARE = 36;

export function RepositoryWorkspace({ view }: { view: RepositoryView }) {
  const [sidebar, setSidebar] = useRememberedSize("sidebar", 260);
  const [review, setReview] = useRememberedSize("review", 440);
  const empty = useSelected(view.review, (state) => state.subject === null);
  const emptyPane = useSelected(view.pane, (pane) => pane.mode === "commit") && empty;
  useEffect(() => view.start(), [view]);
  // The history keeps at least 300 px.
  return (
    <>
      <RecoveryBanner view={view} />
      <UnmergedBanner view={view} />
      <LeftoverStashNotice view={view} />
      <ReorderSessionBar path={view.path} />
      <ChangedTagsDialog view={view} />
      <div
        className="workspace"
        style={{
          gridTemplateColumns: `${sidebar}px 4px minmax(300px, 1fr) 4px ${reviewColumn(review, sidebar, emptyPane)}`,
        }}
      >
        <Sidebar view={view} />
        <Resizer size={sidebar} onResize={setSidebar} direction={1} min={160} max={520} label="Sidebar width" />
        <HistoryWithActions view={view} />
        <Resizer size={review} onResize={setReview} direction={-1} min={REVIEW_MIN} max={1200} label="Review pane width" />
        <ReviewPane view={view} />
      </div>
    </>
  );
}
