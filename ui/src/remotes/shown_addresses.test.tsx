// @vitest-environment jsdom
// Every view that shows a remote's address shows it without its user-info:
// a token in a URL never appears on screen.
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import type { ReactElement } from "react";
import { WelcomeScreen } from "../onboarding/WelcomeScreen";
import { appStore } from "../state/app_store";
import type { RepositoryView } from "../state/repository_view";
import { useFakeChannel } from "../testing/fake_channel";
import type { RepositorySummary } from "../records";
import { ChangedTagsDialog } from "./ChangedTagsDialog";
import { RemotesDialog } from "./RemotesDialog";
import { changedTagsStore } from "./changed_tags";

useFakeChannel();
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const ADDRESS = "https://ada:ghp_s3cret@example.com/team/app.git?token=qz9&sig=kk7;pw=ff3#t0k";
const SHOWN = "https://***@example.com/team/app.git?token=***&amp;sig=***;pw=***#***";
const SECRETS = ["s3cret", "ada:", "me:pw", "qz9", "kk7", "ff3", "t0k"];

let unmount = () => {};
afterEach(() => {
  unmount();
  document.body.innerHTML = "";
});

async function show(element: ReactElement): Promise<string> {
  const container = document.body.appendChild(document.createElement("div"));
  const root = createRoot(container);
  await act(async () => root.render(element));
  unmount = () => act(() => root.unmount());
  return document.body.innerHTML;
}

describe("remote addresses on screen", () => {
  it.each<[string, () => ReactElement]>([
    [
      "the tags changed upstream",
      () => {
        const view = { path: "/r" } as RepositoryView;
        changedTagsStore(view).set({
          plans: [{ contractVersion: 1, remote: "origin", fetchUrl: ADDRESS, tags: [{ name: "v1", localTarget: "a".repeat(40), remoteTarget: "b".repeat(40) }] }],
        });
        return <ChangedTagsDialog view={view} />;
      },
    ],
    [
      "a clone under way",
      () => {
        const clone = { url: ADDRESS, parent: "/src", directoryName: "app", running: true, entry: null, error: null };
        return <WelcomeScreen app={{ ...appStore.get(), loading: false, clone }} />;
      },
    ],
    [
      "the remotes list",
      () => {
        const remote = { name: "origin", fetchUrl: ADDRESS, pushUrl: "me:pw@host:team/app.git" };
        const summary = { remotes: [remote] } as unknown as RepositorySummary;
        return <RemotesDialog view={{ path: "/r" } as RepositoryView} summary={summary} close={() => {}} />;
      },
    ],
  ])("%s", async (_view, element) => {
    const html = await show(element());
    expect(html).toContain(SHOWN);
    for (const secret of SECRETS) expect(html).not.toContain(secret);
  });
});
