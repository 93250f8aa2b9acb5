import { describe, expect, it } from "vitest";

import vectors from "../../../tests/data/hunk_fingerprint_vectors.json";
import type { FingerprintLine } from "./hunk_fingerprint";
import { fnv1a32, hunkFingerprint } from "./hunk_fingerprint";

interface FingerprintCase {
  name: string;
  hunkIndex: number;
  lines: FingerprintLine[];
  fingerprint: string | null;
}

describe("hunkFingerprint", () => {
  it.each(vectors.cases as FingerprintCase[])("$name", ({ lines, hunkIndex, fingerprint }) => {
    expect(hunkFingerprint(lines, hunkIndex)).toBe(fingerprint);
  });

  it("follows published FNV-1a 32-bit values", () => {
    const encode = (text: string) => new TextEncoder().encode(text);
    expect(fnv1a32(encode(""))).toBe(0x811c9dc5);
    expect(fnv1a32(encode("a"))).toBe(0xe40c292c);
    expect(fnv1a32(encode("foobar"))).toBe(0xbf9cf968);
  });

  it("changes with any byte of a body line", () => {
    const lines = (vectors.cases as FingerprintCase[])[0].lines;
    const edited = lines.map((line, index) => (index === 2 ? { ...line, lineEnding: "crLf" as const } : line));
    expect(hunkFingerprint(edited, 0)).not.toBe(hunkFingerprint(lines, 0));
  });
});
