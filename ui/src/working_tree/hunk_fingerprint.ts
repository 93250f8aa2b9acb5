// The fingerprint of a diff hunk, computed exactly as the native side does, so
// that a hunk action can carry the fingerprint of the hunk the user reviewed
// and be refused when the file's hunk at that position has changed since.
//
// The text hashed is the header's content and a line feed, then each body
// line as kind NUL content NUL lineEnding, the lines joined by line feeds. Its
// UTF-8 bytes go through 32-bit FNV-1a, written in base 36.

import type { PatchLine } from "../records";

export type FingerprintLine = Pick<PatchLine, "kind" | "content" | "lineEnding">;

const OFFSET_BASIS = 0x811c9dc5;
const PRIME = 0x01000193;

export function fnv1a32(bytes: Uint8Array): number {
  let hash = OFFSET_BASIS;
  for (const byte of bytes) {
    hash = Math.imul(hash ^ byte, PRIME) >>> 0;
  }
  return hash >>> 0;
}

// The fingerprint of one hunk: its header line and the lines of its body.
export function hunkFingerprintOf(header: FingerprintLine, body: readonly FingerprintLine[]): string {
  const text =
    header.content +
    "\n" +
    body.map((line) => `${line.kind}\0${line.content}\0${line.lineEnding}`).join("\n");
  return fnv1a32(new TextEncoder().encode(text)).toString(36);
}

// The fingerprint of the hunk at `hunkIndex` (from 0) among the lines of kind
// "hunk"; its body runs to the next hunk line or the end. Null when the list
// has fewer hunks.
export function hunkFingerprint(lines: readonly FingerprintLine[], hunkIndex: number): string | null {
  let seen = 0;
  for (let start = 0; start < lines.length; start += 1) {
    if (lines[start].kind !== "hunk") continue;
    if (seen++ !== hunkIndex) continue;
    let end = start + 1;
    while (end < lines.length && lines[end].kind !== "hunk") end += 1;
    return hunkFingerprintOf(lines[start], lines.slice(start + 1, end));
  }
  return null;
}
