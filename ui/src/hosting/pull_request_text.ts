// How a pull request's states read: checks, review decision, a reviewer's
// verdict, and a label in its own colour with text that stays legible on it.

const HEX = /^[0-9a-fA-F]{6}$/;

// The label's colour as its background, with black or white text, whichever
// contrasts more (relative luminance as WCAG defines it).
export function labelColors(color: string): { background: string; color: string } | null {
  if (!HEX.test(color)) return null;
  const channel = (at: number) => {
    const value = parseInt(color.slice(at, at + 2), 16) / 255;
    return value <= 0.03928 ? value / 12.92 : ((value + 0.055) / 1.055) ** 2.4;
  };
  const luminance = 0.2126 * channel(0) + 0.7152 * channel(2) + 0.0722 * channel(4);
  const againstBlack = (luminance + 0.05) / 0.05;
  const againstWhite = 1.05 / (luminance + 0.05);
  return { background: `#${color.toLowerCase()}`, color: againstBlack >= againstWhite ? "#000000" : "#ffffff" };
}

// A GitHub state word (SUCCESS, CHANGES_REQUESTED …) as the lists show it,
// and the tone class it takes.
export function stateWord(state: string): string {
  return state.toLowerCase().replaceAll("_", " ");
}

export function stateTone(state: string | null): "ok" | "failed" | "pending" | "neutral" {
  switch (state) {
    case "SUCCESS":
    case "APPROVED":
    case "MERGED":
      return "ok";
    case "FAILURE":
    case "ERROR":
    case "CHANGES_REQUESTED":
      return "failed";
    case "PENDING":
    case "EXPECTED":
    case "REVIEW_REQUIRED":
    case "IN_PROGRESS":
    case "QUEUED":
      return "pending";
    default:
      return "neutral";
  }
}
