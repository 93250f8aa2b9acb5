import { showNotice } from "../state/app_store";

// What the last action said: a note in calm colours, an alert in red.
export function NoticeBar({ notice, kind }: { notice: string | null; kind: "note" | "alert" }) {
  if (notice === null) return null;
  return (
    <div className={`notice notice--${kind}`} role={kind === "alert" ? "alert" : "status"}>
      <pre className="notice__text">{notice}</pre>
      <button className="icon-button" title="Dismiss" onClick={() => showNotice(null)}>
        ×
      </button>
    </div>
  );
}
