import { showNotice } from "../state/app_store";

export function NoticeBar({ notice }: { notice: string | null }) {
  if (notice === null) return null;
  return (
    <div className="notice" role="alert">
      <pre className="notice__text">{notice}</pre>
      <button className="icon-button" title="Dismiss" onClick={() => showNotice(null)}>
        ×
      </button>
    </div>
  );
}
