// @vitest-environment jsdom
// A window started again after its process crashed gets the drafts the
// native side kept, before a composer reads them; every later change is
// handed back.
import { afterEach, expect, it, vi } from "vitest";
import { testEntry as entry } from "../testing/working_tree_entries";
import { useFakeChannel } from "../testing/fake_channel";
import { onDraftsChanged } from "./composer_drafts";
import { ComposerStore } from "./composer_store";
import { bringBackWindowDrafts } from "./window_drafts";
import { WorkingTreeStore } from "./working_tree_store";

useFakeChannel();
afterEach(() => {
  sessionStorage.clear();
  onDraftsChanged(null);
});

const composerFor = (path: string) => {
  const tree = new WorkingTreeStore(path, { summary: vi.fn(), changed: vi.fn(), recorded: vi.fn() });
  tree.set({ entries: [entry("a.txt", { indexStatus: "M", staged: true, unstaged: false })] });
  return new ComposerStore(tree);
};

const bridgeKeeping = (kept: string | null) => {
  const handed: string[] = [];
  return { handed, kept: () => Promise.resolve(kept), keep: (snapshot: string) => (handed.push(snapshot), Promise.resolve(true)) };
};

it("puts the kept drafts back for the composers and hands over each change", async () => {
  const kept = { "/a": { title: "Fix the pars", description: "It read one", amend: true, loaded: null } };
  const bridge = bridgeKeeping(JSON.stringify(kept));
  await bringBackWindowDrafts(bridge);

  const composer = composerFor("/a");
  expect(composer.get()).toMatchObject({ title: "Fix the pars", description: "It read one", amend: true });
  composer.set({ title: "Fix the parser" });
  expect(JSON.parse(bridge.handed.at(-1)!)).toEqual({ "/a": { ...kept["/a"], title: "Fix the parser" } });
});

it.each([
  { name: "nothing kept", kept: null },
  { name: "not a snapshot", kept: "{not json" },
])("starts with an empty composer when $name", async ({ kept }) => {
  await bringBackWindowDrafts(bridgeKeeping(kept));
  expect(composerFor("/a").get()).toMatchObject({ title: "", description: "", amend: false });
});

it("keeps the page's own drafts over older ones kept outside", async () => {
  composerFor("/a").set({ title: "Newer" });
  await bringBackWindowDrafts(bridgeKeeping(JSON.stringify({ "/a": { title: "Older", description: "", amend: false, loaded: null } })));
  expect(composerFor("/a").get().title).toBe("Newer");
});

it("starts the page even when nothing outside keeps drafts", async () => {
  const refused = { kept: () => Promise.reject("the native bridge is not available"), keep: () => Promise.resolve(false) };
  await expect(bringBackWindowDrafts(refused)).resolves.toBeUndefined();
});
