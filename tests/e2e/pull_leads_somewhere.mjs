// Pull in the real window against a local bare remote that a colleague's
// clone pushes to: Pull fetches first, so the colleague's new commit is
// pulled (with an untracked file kept) although this repository never
// fetched it; once both sides have new commits, the review offers to merge
// the upstream into the branch, and that merge runs from its own review.
//
//   node pull_leads_somewhere.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { existsSync } from "node:fs";
import { join } from "node:path";
import { runWindowTest } from "./webdriver.mjs";
import { button, check, commit, confirmReview, element, git, reviewXpath, rowXpath, writeFiles } from "./actions_fixture.mjs";
import { TITLE_BAR, createRemotePair, pushFromColleague, readsAll, until } from "./remote_pair_fixture.mjs";

let repository;
let other;
let restock;

const setup = {
  prepare: (home) => {
    ({ repository, other } = createRemotePair(home, "shop", { "shop.txt": "shelves\n" }));
    writeFiles(repository, { "scratch.txt": "a note\n" });
    restock = pushFromColleague(other, "main", "Restock", { "stock.txt": "apples\n" });
  },
};

const way = (label) => `${reviewXpath("Pull")}//ul[@aria-label='Ways forward']//button[normalize-space(.)='${label}']`;

runWindowTest("pull_leads_somewhere.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the first commit", rowXpath("Start"));

  // Never fetched here: Pull fetches, then plans the colleague's commit.
  await driver.click(await button(driver, "Pull", TITLE_BAR));
  await readsAll(driver, "the pull's plan", reviewXpath("Pull"), ["1 commit to pull", "1 local change is carried over"]);
  await confirmReview(driver, "Pull", "Pull");
  await until("main fast-forwarded", () => git(repository, ["rev-parse", "HEAD"]).trim() === restock);
  check(existsSync(join(repository, "scratch.txt")), "the untracked file is gone");

  // Both sides move on: the review offers merge and rebase, and the merge runs.
  const reprice = pushFromColleague(other, "main", "Reprice", { "prices.txt": "cheap\n" });
  const sign = commit(repository, "Paint a sign", { "sign.txt": "open\n" });
  await driver.click(await button(driver, "Pull", TITLE_BAR));
  await readsAll(driver, "the diverged pull", reviewXpath("Pull"), [
    "main and origin/main have diverged, and a pull only fast-forwards",
    "Rebase main onto origin/main…",
  ]);
  await driver.click(await element(driver, "the merge way", way("Merge origin/main into main…")));
  await readsAll(driver, "the merge's review", reviewXpath("Merge origin/main into main"), ["Reprice"]);
  await confirmReview(driver, "Merge origin/main into main", "Merge commit");
  await until("the merge commit", () => git(repository, ["log", "-1", "--format=%P"]).trim() === `${sign} ${reprice}`);
  await element(driver, "the merge in the graph", rowXpath("Merge origin/main into main"));
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("pull fetched first and offered a merge of the diverged upstream: passed");
});
