import { describe, expect, it } from "vitest";
import type { HeadState } from "../records";
import { canonicalJson, historyFingerprint } from "./history_fingerprint";

const head: HeadState = { kind: "branch", name: "main", commit: "c1" };
const main = { fullName: "refs/heads/main", target: "c1", peeledTarget: null };
const tag = { fullName: "refs/tags/v1", target: "t1", peeledTarget: "c0" };
const base = historyFingerprint("", head, [main, tag]);

describe("historyFingerprint", () => {
  it("is the same in another order and for changes that leave commits and references alone", () => {
    expect(historyFingerprint("", head, [tag, main])).toBe(base);
    expect(historyFingerprint("", head, [{ ...main, ahead: 3 } as typeof main, tag])).toBe(base);
    // The native side may send an object's keys in any order.
    expect(historyFingerprint("", { commit: "c1", name: "main", kind: "branch" }, [main, tag])).toBe(base);
    expect(canonicalJson({ b: [{ y: 1, x: 2 }], a: null })).toBe(canonicalJson({ a: null, b: [{ x: 2, y: 1 }] }));
  });

  it.each([
    ["a commit on the branch", "", { ...head, commit: "c2" }, [{ ...main, target: "c2" }, tag]],
    ["a branch made outside", "", head, [main, tag, { fullName: "refs/heads/topic", target: "c0", peeledTarget: null }]],
    ["a deleted tag", "", head, [main]],
    ["a moved tag", "", head, [main, { ...tag, peeledTarget: "c1" }]],
    ["a detached HEAD", "", { kind: "detached", commit: "c1" } as HeadState, [main, tag]],
    ["another filter", "main", head, [main, tag]],
  ])("changes with %s", (_, filter, changedHead, references) => {
    expect(historyFingerprint(filter, changedHead, references)).not.toBe(base);
  });
});
