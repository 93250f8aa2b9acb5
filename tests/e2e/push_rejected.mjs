// A rejected push in the real window, against a local bare remote that a
// colleague's clone pushes to: the refusal says why and offers Fetch; after
// it the review lists the colleague's commit that a push with lease would
// take off and offers merge and rebase; a lease gone stale says the remote
// moved; the branch is rebased and pushed. A new branch of 6 commits says
// "6 commits to push".
//
//   node push_rejected.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { runWindowTest } from "./webdriver.mjs";
import { button, check, commit, confirmReview, element, git, reviewXpath, rowXpath } from "./actions_fixture.mjs";
import { TITLE_BAR, createRemotePair, pushFromColleague, readsAll, until } from "./remote_pair_fixture.mjs";

let repository;
let remote;
let other;

const setup = {
  prepare: (home) => {
    ({ repository, remote, other } = createRemotePair(home, "inn", { "inn.txt": "rooms\n" }));
    commit(repository, "Light the fire", { "fire.txt": "warm\n" });
    pushFromColleague(other, "main", "Sweep the floor", { "floor.txt": "clean\n" });
  },
};

const PUSH = reviewXpath("Push");
const way = (label) => `${PUSH}//ul[@aria-label='Ways forward']//button[normalize-space(.)='${label}']`;
const openPush = async (driver) => driver.click(await button(driver, "Push", TITLE_BAR));

runWindowTest("push_rejected.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the local commit", rowXpath("Light the fire"));

  // The remote moved unseen: Git rejects the push, the review says why.
  await openPush(driver);
  await readsAll(driver, "the push's plan", PUSH, ["1 commit to push."]);
  await driver.click(await button(driver, "Push", PUSH));
  await readsAll(driver, "the rejection", PUSH, ["origin/main has commits that main lacks: someone pushed since the last fetch.", "[rejected]"]);

  // Fetch, and the review is planned again with what the remote has.
  await driver.click(await element(driver, "the Fetch way", way("Fetch")));
  await readsAll(driver, "the fetched plan", PUSH, [
    "origin/main has 1 commit that main lacks.",
    "Commits a push with lease takes off origin/main (1)",
    "Sweep the floor",
    "Merge origin/main into main…",
    "Rebase main onto origin/main…",
  ]);

  // The colleague pushes again: the lease no longer holds, and says so.
  const wipe = pushFromColleague(other, "main", "Wipe the tables", { "tables.txt": "shiny\n" });
  await driver.click(await button(driver, "Force push with lease", PUSH));
  await readsAll(driver, "the stale lease", PUSH, ["origin/main moved since the last fetch: someone pushed to it, so the lease refused to replace it."]);
  check(git(remote, ["rev-parse", "main"]).trim() === wipe, "the stale lease changed the remote");

  // Fetch again, rebase onto the remote's work, and the push goes through.
  await driver.click(await element(driver, "the Fetch way", way("Fetch")));
  await readsAll(driver, "the plan after the second fetch", PUSH, ["Commits a push with lease takes off origin/main (2)", "Wipe the tables"]);
  await driver.click(await element(driver, "the rebase way", way("Rebase main onto origin/main…")));
  await confirmReview(driver, "Rebase main onto origin/main", "Rebase");
  await until("main rebased", () => git(repository, ["rev-parse", "HEAD~1"]).trim() === wipe);
  await openPush(driver);
  await readsAll(driver, "the push after the rebase", PUSH, ["1 commit to push."]);
  await confirmReview(driver, "Push", "Push");
  const head = git(repository, ["rev-parse", "HEAD"]).trim();
  await until("main on the remote", () => git(remote, ["rev-parse", "main"]).trim() === head);

  // A new branch brings six commits the remote lacks.
  git(repository, ["switch", "-q", "-c", "menu"]);
  for (let index = 1; index <= 6; index += 1) commit(repository, `Dish ${index}`, { "menu.txt": `dish ${index}\n` });
  await driver.click(await button(driver, "Reload"));
  await element(driver, "the newest dish", rowXpath("Dish 6"));
  await openPush(driver);
  await readsAll(driver, "the new branch's push", PUSH, ["6 commits to push.", "origin/menu becomes the upstream of menu."]);
  await confirmReview(driver, "Push", "Push");
  await until("menu on the remote", () => git(remote, ["rev-parse", "menu"]).trim() === git(repository, ["rev-parse", "menu"]).trim());
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("a rejected push led through fetch, a stale lease and a rebase to a push; a new branch counts its commits: passed");
});
