// Reads the working tree's status every 10 seconds and whenever the window
// gets the focus back, while the repository's view is shown.

export const STATUS_POLL_MS = 10_000;

export interface PollTarget {
  addEventListener(type: "focus", listener: () => void): void;
  removeEventListener(type: "focus", listener: () => void): void;
}

// Starts polling with `refresh`; answers the function that stops it.
export function pollStatus(refresh: () => void, target: PollTarget = window): () => void {
  const timer = setInterval(refresh, STATUS_POLL_MS);
  target.addEventListener("focus", refresh);
  return () => {
    clearInterval(timer);
    target.removeEventListener("focus", refresh);
  };
}
