// The place of a tab whose repository could not be read: why, and a way to
// read it again once the cause is gone.

import { useState } from "react";
import type { UnreadableRepository } from "../records";
import { reloadUnreadable } from "../state/app_store";

export function UnreadableRepositoryPanel({ entry }: { entry: UnreadableRepository }) {
  const [reloading, setReloading] = useState(false);
  return (
    <section className="unreadable-repository" aria-label={`${entry.name} could not be read`}>
      <h2>{entry.name} could not be read</h2>
      <p className="unreadable-repository__path">{entry.path}</p>
      <p className="unreadable-repository__reason" role="status">
        {entry.reason}
      </p>
      <button
        className="button"
        disabled={reloading}
        onClick={() => {
          setReloading(true);
          void reloadUnreadable(entry.path).finally(() => setReloading(false));
        }}
      >
        {reloading ? "Reading…" : "Reload"}
      </button>
    </section>
  );
}
