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
import { ChangedTagsDialog } from "./ChangedTagsDialog";
import { changedTagsStore } from "./changed_tags";

useFakeChannel();
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const ADDRESS = "https://ada:ghp_s3cret@example.com/team/app.git";
const SHOWN = "https://***@example.com/team/app.git";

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
  ])("%s", async (_view, element) => {
    const html = await show(element());
    expect(html).toContain(SHOWN);
    expect(html).not.toContain("s3cret");
    expect(html).not.toContain("ada:");
  });
});
