import { beforeEach, expect, it } from "vitest";
import type { ChangedFile } from "../records";
import { FakeChannel, settle, useFakeChannel } from "../testing/fake_channel";
import { ReviewStore } from "./review_store";

let channel: FakeChannel;
const currentChannel = useFakeChannel();
beforeEach(() => {
  channel = currentChannel();
});

const file = (change: Partial<ChangedFile>): ChangedFile => ({
  path: "a.txt",
  pathBytes: null,
  oldPath: null,
  oldPathBytes: null,
  status: "M",
  additions: 1,
  deletions: 0,
  binary: false,
  submodule: false,
  oldMode: "100644",
  newMode: "100644",
  modeChanged: false,
  ...change,
});

// "caf\xe9.txt" and "r\xe9sum\xe9.txt", which are not UTF-8.
const CAFE = "Y2Fm6S50eHQ=";
const RESUME = "culzdW3pLnR4dA==";

it.each([
  { subject: "commit", patchCommand: "query_commit_file_patch" },
  { subject: "comparison", patchCommand: "query_compare_file_patch" },
  { subject: "stash", patchCommand: "query_stash_file_patch" },
] as const)("asks for the patch of a name that is not UTF-8 by its bytes ($patchCommand)", async ({ subject, patchCommand }) => {
  const review = new ReviewStore("/r");
  if (subject === "commit") review.showCommit("c1");
  if (subject === "comparison") review.showComparison("c0", "c1");
  if (subject === "stash") review.showStash("stash@{0}", "c1");
  await settle();
  const files = [
    file({ path: "caf\uFFFD.txt", pathBytes: CAFE }),
    file({ path: "r\uFFFDsum\uFFFD.txt", pathBytes: RESUME, oldPath: "caf\uFFFD.txt", oldPathBytes: CAFE, status: "R100" }),
    file({ path: "plain.txt", oldPath: "old.txt", status: "R100" }),
  ];
  channel.answerLast({ contractVersion: 1, commit: { id: "c1", comparedParent: "c0", files } });
  await settle();

  const sent = () => channel.calls.filter((call) => call.name === patchCommand).at(-1)?.args;
  expect(sent()).toMatchObject({ filePath: { bytes: CAFE }, oldPath: null });
  review.selectFile(1);
  expect(sent()).toMatchObject({ filePath: { bytes: RESUME }, oldPath: { bytes: CAFE } });
  review.selectFile(2);
  expect(sent()).toMatchObject({ filePath: "plain.txt", oldPath: "old.txt" });
});
