// A job's log as the log pane shows it: terminal colour and cursor codes
// taken out, and only its last lines when it is long.

export const SHOWN_LOG_LINES = 4000;

// Escape sequences (CSI and OSC) and the lone control characters that a
// runner's output carries; tabs and line ends stay.
const TERMINAL_CODES = /\u001b\[[0-9;?]*[ -/]*[@-~]|\u001b\][^\u0007\u001b]*(?:\u0007|\u001b\\)|\u001b[@-Z\\-_]|[\u0000-\u0008\u000b-\u001f\u007f]/g;

export interface ShownLog {
  lines: string[];
  hiddenLines: number;
}

export function shownLog(text: string, limit = SHOWN_LOG_LINES): ShownLog {
  const lines = text.replace(/\r\n?/g, "\n").replace(TERMINAL_CODES, "").split("\n");
  if (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
  const hiddenLines = Math.max(0, lines.length - limit);
  return { lines: hiddenLines === 0 ? lines : lines.slice(hiddenLines), hiddenLines };
}
