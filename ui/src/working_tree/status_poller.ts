// Reads the working tree's status every 10 seconds and whenever the window
// gets the focus back, while the repository's view is shown. A read that has
// not answered yet is waited for: no other is sent beside it, so a read that
// never answers costs one read, not one more every 10 seconds.

export const STATUS_POLL_MS = 10_000;

export interface PollTarget {
  addEventListener(type: "focus", listener: () => void): void;
  removeEventListener(type: "focus", listener: () => void): void;
}

// Starts polling with `refresh`, which answers when its read has; answers
// the function that stops it.
export function pollStatus(refresh: () => Promise<unknown> | void, target: PollTarget = window): () => void {
  let unanswered = false;
  const poll = () => {
    if (unanswered) return;
    const read = refresh();
    if (read === undefined) return;
    unanswered = true;
    const answered = () => {
      unanswered = false;
    };
    read.then(answered, answered);
  };
  const timer = setInterval(poll, STATUS_POLL_MS);
  target.addEventListener("focus", poll);
  return () => {
    clearInterval(timer);
    target.removeEventListener("focus", poll);
  };
}
