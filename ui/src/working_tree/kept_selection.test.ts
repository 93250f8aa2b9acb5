import { beforeEach, describe, expect, it, vi } from "vitest";
import type { CommitFilePatch, PatchLine } from "../records";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { CHANGED_UNDER_CONFIRMATION } from "./kept_selection";
import { applyReviewedHunk, applyReviewedLines, reviewChosenLines, reviewHunk } from "./line_actions";
import { WorkingTreeStore } from "./working_tree_store";

let channel: FakeChannel;
const currentChannel = useFakeChannel();
beforeEach(() => {
  channel = currentChannel();
});

// Diff lines written compactly: "@@ …" a hunk, "+x"/"-x" changes, " x" context.
function diff(...texts: string[]): PatchLine[] {
  let oldLine = 0;
  let newLine = 0;
  return texts.map((content) => {
    if (content.startsWith("@@")) {
      const [, old, added] = /^@@ -(\d+)\S* \+(\d+)/.exec(content) ?? [];
      oldLine = Number(old);
      newLine = Number(added);
      return { kind: "hunk", content, oldLine: null, newLine: null, lineEnding: "lf" };
    }
    if (content.startsWith("+")) return { kind: "addition", content, oldLine: null, newLine: newLine++, lineEnding: "lf" };
    if (content.startsWith("-")) return { kind: "deletion", content, oldLine: oldLine++, newLine: null, lineEnding: "lf" };
    return { kind: "context", content, oldLine: oldLine++, newLine: newLine++, lineEnding: "lf" };
  });
}

const TOP = ["@@ -1,2 +1,2 @@", "-one", "+ONE", " two"];
const BOTTOM = ["@@ -20,2 +20,3 @@", " twenty", "+added", "-gone"];
const SHOWN = diff(...TOP, ...BOTTOM);

function patchOf(lines: PatchLine[]): CommitFilePatch {
  return {
    commit: "working-tree",
    parent: null,
    path: "f.txt",
    oldPath: null,
    binary: false,
    truncated: false,
    byteCount: 1,
    lines,
    lineBlame: [],
    oldContent: null,
    newContent: null,
    contentTruncated: false,
  };
}

function shownStore(chosen: number[] = []) {
  const store = new WorkingTreeStore("/r", { summary: vi.fn(), changed: vi.fn(), recorded: vi.fn() });
  store.set({
    file: { path: "f.txt", list: "unstaged" },
    patch: patchOf(SHOWN),
    chosenLines: new Set(chosen),
    anchorLine: chosen.at(-1) ?? -1,
  });
  return store;
}

// The diff is read again (as after a periodic refresh found the entry changed).
async function reread(store: WorkingTreeStore, lines: PatchLine[]) {
  const loading = store.loadPatch();
  channel.answerLast({ contractVersion: 1, patch: patchOf(lines) });
  await loading;
}

describe("chosen lines across a newer answer of the same diff", () => {
  const cases: { name: string; after: PatchLine[]; kept: number[]; anchor: number }[] = [
    { name: "an identical diff keeps every chosen line", after: SHOWN, kept: [6, 7], anchor: 7 },
    {
      name: "a new hunk above moves them with their unchanged hunk",
      after: diff("@@ -1 +1 @@", "-zero", "+ZERO", ...TOP, ...BOTTOM),
      kept: [9, 10],
      anchor: 10,
    },
    {
      name: "another hunk changing keeps them in place",
      after: diff("@@ -1,2 +1,2 @@", "-one", "+One", " two", ...BOTTOM),
      kept: [6, 7],
      anchor: 7,
    },
    {
      name: "their own hunk changing lets them go",
      after: diff(...TOP, "@@ -20,2 +20,3 @@", " twenty", "+added again", "-gone"),
      kept: [],
      anchor: -1,
    },
  ];
  it.each(cases)("$name", async ({ after, kept, anchor }) => {
    const store = shownStore([6, 7]);
    await reread(store, after);
    expect([...store.get().chosenLines].sort((a, b) => a - b)).toEqual(kept);
    expect(store.get().anchorLine).toBe(anchor);
  });
});

describe("a confirmed discard", () => {
  const applied = () => channel.calls.filter((call) => call.name.startsWith("apply_working_tree_"));

  it("discards the hunk it showed, found again after a refresh moved it", async () => {
    const store = shownStore();
    const reviewed = reviewHunk(store, 1);
    await reread(store, diff("@@ -1 +1 @@", "-zero", "+ZERO", ...TOP, ...BOTTOM));
    const done = applyReviewedHunk(store, reviewed!, "discard");
    await settle();
    expect(applied().map((call) => call.args)).toEqual([
      {
        path: "/r",
        filePath: "f.txt",
        staged: false,
        hunkIndex: 2,
        action: "discard",
        expectedFingerprint: reviewed!.fingerprint,
      },
    ]);
    channel.last().resolve(null);
    await settle();
    channel.answerLast({ contractVersion: 1, repository: { path: "/r" }, entries: [] });
    expect(await done).toBe(true);
  });

  it("discards exactly the lines it showed while their hunk is unchanged", async () => {
    const store = shownStore([6, 7]);
    const reviewed = reviewChosenLines(store)!;
    await reread(store, diff("@@ -1,2 +1,2 @@", "-one", "+One", " two", ...BOTTOM));
    // The user's choice may move on; the confirmation's lines are what is sent.
    store.set({ chosenLines: new Set([2]) });
    void applyReviewedLines(store, reviewed, "discard");
    await settle();
    expect(applied().map((call) => call.args.line)).toEqual([
      { kind: "deletion", content: "-gone", oldLine: 21, newLine: null },
    ]);
  });

  // Each case takes what the confirmation shows and answers the confirmed action.
  const confirmations: [string, (store: WorkingTreeStore) => () => Promise<boolean>][] = [
    ["hunk", (store) => {
      const reviewed = reviewHunk(store, 1)!;
      return () => applyReviewedHunk(store, reviewed, "discard");
    }],
    ["lines", (store) => {
      const reviewed = reviewChosenLines(store)!;
      return () => applyReviewedLines(store, reviewed, "discard");
    }],
  ];
  it.each(confirmations)("of %s refuses and says so when the file changed under it", async (_, confirm) => {
    const store = shownStore([6, 7]);
    const confirmed = confirm(store);
    // The refresh lands while the confirmation is open.
    await reread(store, diff(...TOP, "@@ -20,2 +20,3 @@", " twenty", "+added again", "-gone"));
    expect(await confirmed()).toBe(false);
    expect(applied()).toHaveLength(0);
    expect(store.get().actionError).toBe(CHANGED_UNDER_CONFIRMATION);
  });
});
