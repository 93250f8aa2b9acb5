import { beforeEach, expect, it } from "vitest";
import type { StashEntry } from "../action_records";
import type { RepositorySummary } from "../records";
import { RepositoryView } from "../state/repository_view";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { StashStore } from "./stash_store";

let channel: FakeChannel;
const currentChannel = useFakeChannel();
beforeEach(() => {
  channel = currentChannel();
});

const entry = (reference: string, commit: string) => ({ reference, commit, message: commit }) as StashEntry;

it("lets the review pane show a stash only while the stash list holds it", async () => {
  const view = new RepositoryView({ path: "/r" } as RepositorySummary);
  const stashes = new StashStore(view);
  stashes.showInReview(entry("stash@{1}", "older"));
  expect(view.review.get().subject).toMatchObject({ kind: "stash", reference: "stash@{1}" });

  // The newer stash was dropped: the one shown is stash@{0} now.
  const renumbered = stashes.reload();
  await settle();
  channel.call(`list_stashes {"path":"/r"}`).resolve([entry("stash@{0}", "older")]);
  await renumbered;
  expect(view.review.get().subject).toEqual({ kind: "stash", reference: "stash@{0}", commit: "older" });

  const dropped = stashes.reload();
  await settle();
  channel.calls.filter((call) => call.name === "list_stashes")[1].resolve([entry("stash@{0}", "newest")]);
  await dropped;
  expect(view.review.get().subject).toBeNull();
  expect(stashes.get().shown).toBeNull();
});
