import { noticeOf, showNotice, useApp } from "../state/app_store";

// What the last action of the shown repository said (or a notice that
// belongs to no repository): a note in calm colours, an alert in red.
export function NoticeBar({ path }: { path: string | null }) {
  const app = useApp();
  const notice = noticeOf(app, path);
  if (notice === null) return null;
  const owner = path !== null && app.notices[path] === notice ? path : "";
  return (
    <div className={`notice notice--${notice.kind}`} role={notice.kind === "alert" ? "alert" : "status"}>
      <pre className="notice__text">{notice.text}</pre>
      <button className="icon-button" title="Dismiss" onClick={() => showNotice(null, null, notice.kind, owner)}>
        ×
      </button>
    </div>
  );
}
