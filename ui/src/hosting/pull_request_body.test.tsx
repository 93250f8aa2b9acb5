// @vitest-environment jsdom
// A pull request's description and review comments are the hosting
// service's text: a link to a local file is shown as its text, never as a
// link that could open the file.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, expect, it } from "vitest";
import type { PrDetails } from "../bridge/hosting";
import { useFakeChannel } from "../testing/fake_channel";
import { PullRequestDetails } from "./PullRequestDetails";
import { closePullRequest, pullRequestView } from "./pull_request_view_store";

useFakeChannel();
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const details: PrDetails = {
  title: "Fix it",
  body: "See [x](/etc/passwd) and [notes](~/notes.md).",
  headSha: "a".repeat(40),
  headBranch: "fix",
  baseBranch: "main",
  state: "OPEN",
  draft: false,
  checks: null,
  mergeable: "MERGEABLE",
  reviewDecision: null,
  updatedSinceReview: null,
  lastReviewAt: null,
  behindBy: null,
  reviewers: [],
  reviewersComplete: true,
  threads: [
    {
      id: "t1",
      path: "a.txt",
      line: 1,
      outdated: false,
      side: "RIGHT",
      comments: [{ author: "eve", body: "Open [y](/etc/shadow)", url: "https://github.com/o/r/pull/1#c1" }],
      complete: true,
    },
  ],
  threadsComplete: true,
};

let unmount = () => {};
afterEach(() => {
  unmount();
  closePullRequest();
});

it("shows local-file links of a pull request as their text", async () => {
  pullRequestView.set({
    key: "o/r#1",
    pullRequest: { repository: "o/r", number: 1, headSha: details.headSha, title: "Fix it", url: "https://github.com/o/r/pull/1", state: "OPEN" },
    details,
  });
  const container = document.body.appendChild(document.createElement("div"));
  const root = createRoot(container);
  await act(async () => root.render(<PullRequestDetails cwd="/r" />));
  unmount = () => act(() => root.unmount());

  const conversation = container.querySelector(".hosting-pr-details__conversation");
  expect(conversation?.textContent).toContain("See x and notes.");
  expect(conversation?.textContent).toContain("Open y");
  expect(conversation?.querySelectorAll("a")).toHaveLength(0);
});
