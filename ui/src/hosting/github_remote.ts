// Which GitHub repository a worktree's remotes point at, as the owner and
// name joined by "/" that the hosting commands take.

import type { RemoteSummary } from "../records";

const PART = /^[A-Za-z0-9._-]+$/;

function validPart(part: string): boolean {
  return PART.test(part) && part !== "." && part !== "..";
}

// The slug of a GitHub address: https://github.com/o/n(.git),
// git@github.com:o/n(.git), ssh://git@github.com/o/n(.git); null for any
// other host or shape.
export function githubSlug(url: string): string | null {
  const trimmed = url.trim();
  let path: string | null = null;
  const scp = /^(?:[^@/\s]+@)?github\.com:(.+)$/i.exec(trimmed);
  if (scp !== null) {
    path = scp[1];
  } else {
    try {
      const parsed = new URL(trimmed);
      if (!["https:", "http:", "ssh:", "git:"].includes(parsed.protocol)) return null;
      if (parsed.hostname.toLowerCase() !== "github.com" && parsed.hostname.toLowerCase() !== "www.github.com") return null;
      path = decodeURIComponent(parsed.pathname);
    } catch {
      return null;
    }
  }
  const parts = path.replace(/^\/+/, "").replace(/\/+$/, "").replace(/\.git$/i, "").split("/");
  if (parts.length !== 2 || !parts.every(validPart)) return null;
  return `${parts[0]}/${parts[1]}`;
}

// The GitHub repository of the worktree: origin's when it is on GitHub,
// else the first remote's that is.
export function githubRepository(remotes: RemoteSummary[]): { remote: string; slug: string } | null {
  const ordered = [...remotes].sort((a, b) => Number(b.name === "origin") - Number(a.name === "origin"));
  for (const remote of ordered) {
    for (const url of [remote.fetchUrl, remote.pushUrl]) {
      const slug = url === null ? null : githubSlug(url);
      if (slug !== null) return { remote: remote.name, slug };
    }
  }
  return null;
}
