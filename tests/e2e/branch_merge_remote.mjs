// Branches, a merge and the remote in the real window, on a repository with
// a local bare remote: a branch is created from the history's menu and gets
// a commit, main is checked out from the sidebar, the branch is merged with a
// merge commit after reviewing the plan, the graph shows the merge, Push
// shows its run live in the console, and a change pushed from a second clone
// arrives with Fetch, which fast-forwards main, so Pull has nothing left to do.
//
//   node branch_merge_remote.mjs <quorvanta executable> [screenshot.png] [plan-review.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import {
  PATIENCE,
  answerQuestion,
  button,
  check,
  chooseMenuItem,
  commit,
  confirmQuestion,
  confirmReview,
  createWithRemote,
  element,
  git,
  openMenu,
  reviewXpath,
  rowXpath,
  textAt,
  waitForReview,
} from "./actions_fixture.mjs";
import { openAtStart } from "./working_tree_fixture.mjs";

const sidebarBranch = (name) => `//li[@data-reference='refs/heads/${name}']/button[contains(@class,'reference__name')]`;

const until = (what, test) => waitFor(what, () => (test() ? true : undefined), PATIENCE);

// The repository the window opens and its remote, made in the test's home.
let repository;
let remote;

const start = {
  shots: ["plan-review.png"],
  prepare: (home) => {
    ({ repository, remote } = createWithRemote(home, "shop", { "shop.txt": "shelves\n" }));
    openAtStart(home, repository);
  },
};

runWindowTest("branch_merge_remote.mjs", start, async ({ driver, home, screenshotPath, shotPaths: [reviewShotPath] }) => {
  // A branch from the history's menu; it is checked out at once.
  await openMenu(driver, "the first commit's row", rowXpath("Start"));
  await chooseMenuItem(driver, "Create branch here…");
  await answerQuestion(driver, "topic");
  await confirmQuestion(driver, "Create and check out");
  await until("topic checked out", () => git(repository, ["symbolic-ref", "--short", "HEAD"]).trim() === "topic");
  commit(repository, "Add a basket", { "basket.txt": "apples\n" });

  // Back to main from the sidebar, after its plan.
  await element(driver, "topic in the sidebar", sidebarBranch("topic"));
  await openMenu(driver, "main in the sidebar", sidebarBranch("main"));
  await chooseMenuItem(driver, "Check out main");
  await confirmReview(driver, "Check out main", "Check out main");
  await until("main checked out", () => git(repository, ["symbolic-ref", "--short", "HEAD"]).trim() === "main");

  // Merge topic with a merge commit; the review lists the arriving commit and its file.
  await openMenu(driver, "topic in the sidebar", sidebarBranch("topic"));
  await chooseMenuItem(driver, "Merge topic into main…");
  await waitForReview(driver, "Merge topic into main");
  const shown = await textAt(driver, reviewXpath("Merge topic into main"));
  for (const part of ["main can fast-forward to topic.", "Add a basket", "basket.txt", "Merge commit"]) {
    check(shown.includes(part), `the merge review lacks ${JSON.stringify(part)}: ${shown}`);
  }
  if (reviewShotPath) await driver.saveScreenshot(reviewShotPath);
  await confirmReview(driver, "Merge topic into main", "Merge commit");
  await until("the merge commit", () => git(repository, ["log", "-1", "--format=%P"]).trim().split(" ").length === 2);
  check(git(repository, ["log", "-1", "--format=%s"]).trim() === "Merge topic into main", "the merge commit's subject");
  await element(driver, "the merge in the graph", rowXpath("Merge topic into main"));

  // Push: the console opens with the run.
  await driver.click(await button(driver, "Push", "//header[contains(@class,'title-bar')]"));
  await confirmReview(driver, "Push", "Push");
  await element(
    driver,
    "the push in the console",
    "//section[@aria-label='Console']//li[contains(@class,'log-entry')][.//span[contains(@class,'log-entry__command') and contains(.,'push')]]",
  );
  const head = git(repository, ["rev-parse", "HEAD"]).trim();
  await until("main on the remote", () => git(remote, ["rev-parse", "main"]).trim() === head);

  // A change from a second clone arrives with Fetch, which fast-forwards the clean main.
  const other = join(home, "other");
  execFileSync("git", ["clone", "-q", remote, other]);
  git(other, ["config", "user.name", "Grace Hopper"]);
  git(other, ["config", "user.email", "grace@example.com"]);
  const theirs = commit(other, "Restock", { "shop.txt": "shelves\nstock\n" });
  git(other, ["push", "-q", "origin", "main"]);
  await driver.click(await button(driver, "Fetch", "//header[contains(@class,'title-bar')]"));
  await until("origin/main fetched", () => git(repository, ["rev-parse", "origin/main"]).trim() === theirs);
  // The fetch fast-forwards a clean checked-out branch itself; Pull then has nothing to do.
  await until("main fast-forwarded", () => git(repository, ["rev-parse", "HEAD"]).trim() === theirs);
  await element(driver, "the fetched commit in the graph", rowXpath("Restock"));
  await element(driver, "the fetch done", "//header[contains(@class,'title-bar')]//button[normalize-space(.)='Fetch' and not(@disabled)]");
  await driver.click(await button(driver, "Pull", "//header[contains(@class,'title-bar')]"));
  await waitForReview(driver, "Pull");
  await waitFor("the pull plan", async () =>
    (await textAt(driver, reviewXpath("Pull")))?.includes("main is up to date with origin/main.") ? true : undefined, PATIENCE);
  await driver.click(await button(driver, "Close", reviewXpath("Pull")));

  // The branchy history with its labels and the merge in the review pane.
  await driver.click(await element(driver, "the merge's row", rowXpath("Merge topic into main")));
  await element(driver, "the merge in the review pane", "//section[@aria-label='Review']//h1[normalize-space(.)='Merge topic into main']");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("created, merged with a merge commit, pushed live, fetched and fast-forwarded: passed");
});
