import { beforeEach, describe, expect, it } from "vitest";
import type { RepositorySummary } from "../records";
import type { HistoryRow } from "../state/history_row";
import type { RepositoryView } from "../state/repository_view";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { commitMenu, headReaches } from "./commit_menu";

const channelNow = useFakeChannel();
let channel: FakeChannel;
beforeEach(() => {
  channel = channelNow();
});

// A history of a root commit, a merge of a side line, and three commits on top.
const row = (id: string, parents: string[]) => ({ id, shortId: id, subject: id, parents }) as unknown as HistoryRow;
const rows = [row("e", ["d"]), row("d", ["c"]), row("c", ["m"]), row("m", ["a", "s"]), row("s", ["a"]), row("a", ["root"]), row("root", [])];
const byId = (id: string) => rows.find((candidate) => candidate.id === id)!;
const view = {
  path: "/r",
  history: { get: () => ({ rows, index: new Map(rows.map((candidate, at) => [candidate.id, at])) }) },
} as unknown as RepositoryView;
const onBranch = { head: { kind: "branch", name: "main", commit: "e" } } as unknown as RepositorySummary;
const detached = { head: { kind: "detached", commit: "e" } } as unknown as RepositorySummary;

const labels = (ids: string[], summary: RepositorySummary, reached: boolean) =>
  commitMenu(view, ids.map(byId), summary, reached).flat().map((item) => item.label);

const REWRITES = ["Edit message…", "Stop here to edit…", "Fix up into the commit below…", "Drop commit…", "Interactive rebase from here…"];
const SELECTION_REWRITES = ["Rebase 2 commits onto…", "Squash 2 commits…", "Fix up 2 commits into the commit below…"];

describe("the history's menu offers rewrites of HEAD's history only where they can succeed", () => {
  it.each([
    ["a commit HEAD reaches", ["d"], onBranch, true, REWRITES],
    ["a commit HEAD does not reach", ["d"], onBranch, false, []],
    ["a commit HEAD reaches, HEAD detached", ["d"], detached, true, ["Edit message…"]],
    ["the commit on a merge", ["c"], onBranch, true, ["Edit message…", "Stop here to edit…", "Drop commit…", "Interactive rebase from here…"]],
    ["the merge", ["m"], onBranch, true, ["Edit message…"]],
    ["a commit right above the root", ["a"], onBranch, true, ["Edit message…", "Stop here to edit…", "Drop commit…", "Interactive rebase from here…"]],
    ["the root commit", ["root"], onBranch, true, ["Edit message…"]],
    ["two commits HEAD reaches", ["e", "d"], onBranch, true, SELECTION_REWRITES],
    ["two commits, one HEAD does not reach", ["e", "d"], onBranch, false, []],
    ["two commits HEAD reaches, HEAD detached", ["e", "d"], detached, true, ["Rebase 2 commits onto…", "Squash 2 commits…"]],
    ["two commits on a merge", ["d", "c"], onBranch, true, ["Rebase 2 commits onto…", "Squash 2 commits…"]],
    ["two commits down to the merge", ["c", "m"], onBranch, true, ["Rebase 2 commits onto…", "Squash 2 commits…"]],
  ] as const)("%s", (_what, ids, summary, reached, offered) => {
    const shown = labels([...ids], summary, reached);
    const all = ids.length === 1 ? REWRITES : SELECTION_REWRITES;
    expect(all.filter((label) => shown.includes(label))).toEqual(offered);
    // What does not rewrite HEAD's history stays offered everywhere.
    expect(shown).toContain(ids.length === 1 ? "Revert…" : "Cherry-pick 2 commits…");
  });
});

describe("whether HEAD reaches the commits", () => {
  it("asks once for all of them and takes the answer", async () => {
    const asked = headReaches("/r", ["c", "s"], onBranch);
    expect(channel.sent()).toEqual(['query_head_reaches_commits {"path":"/r","commits":["c","s"]}']);
    channel.last().resolve(false);
    expect(await asked).toBe(false);
  });

  it.each([
    ["HEAD's own commit", ["e"], onBranch, true],
    ["an unborn HEAD", ["e"], { head: { kind: "unborn", name: "main" } } as unknown as RepositorySummary, false],
    ["no commits", [], onBranch, false],
  ] as const)("needs no question for %s", async (_what, ids, summary, expected) => {
    expect(await headReaches("/r", [...ids], summary)).toBe(expected);
    expect(channel.sent()).toEqual([]);
  });

  it("answers false when the question fails", async () => {
    const asked = headReaches("/r", ["c"], onBranch);
    await settle();
    channel.last().reject("Git failed: bad object");
    expect(await asked).toBe(false);
  });
});
