// A linked worktree whose folder is deleted outside the program, in the real
// window: Reload marks it stale in the sidebar without a tab switch; pruning
// it closes its tab and drops it from the recent list.
//
//   node worktree_gone_outside.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { mkdirSync, readFileSync, realpathSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { PATIENCE, button, chooseMenuItem, element, git, openMenu } from "./actions_fixture.mjs";
import { createRepository } from "./working_tree_fixture.mjs";
import { until } from "./remote_pair_fixture.mjs";

const SECTION = "//section[@aria-label='Worktrees']";
const tabXpath = (name) => `//button[@role='tab'][span[contains(@class,'tab__name') and normalize-space(.)='${name}']]`;

let repository;
let worktree;
let session;

const setup = {
  prepare: (home) => {
    repository = createRepository(home, "mill", { "wheel.txt": "stone\n" });
    worktree = join(realpathSync(home), "mill-feature");
    git(repository, ["worktree", "add", "-q", "-b", "feature", worktree]);
    // Both open as tabs, the repository's shown.
    mkdirSync(join(home, "config", "quorvanta"), { recursive: true });
    session = join(home, "config", "quorvanta", "repositories.json");
    writeFileSync(
      session,
      JSON.stringify({ version: 2, lastRepository: repository, recentPaths: [repository, worktree], openPaths: [repository, worktree], activeRepository: repository }),
    );
  },
};

const absent = async (driver, xpath) =>
  (await driver.execute("return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue === null;", [xpath]))
    ? true
    : undefined;

runWindowTest("worktree_gone_outside.mjs", setup, async ({ driver, screenshotPath }) => {
  const row = `${SECTION}//li[@data-worktree='${worktree}']/button`;
  await element(driver, "the worktree listed", `${row}[span[normalize-space(.)='feature']]`);
  await element(driver, "the worktree's tab", tabXpath("mill-feature"));

  // Deleted outside: Reload, with no tab switch, marks it stale.
  rmSync(worktree, { recursive: true, force: true });
  await driver.click(await button(driver, "Reload", "//div[contains(@class,'history__toolbar')]"));
  await element(driver, "the worktree marked stale", `${row}/span[normalize-space(.)='stale']`);

  // Pruned: its tab closes and the recent list forgets it.
  await openMenu(driver, "the stale worktree", row);
  await chooseMenuItem(driver, "Prune stale reference");
  await waitFor("the worktree no longer listed", () => absent(driver, row), PATIENCE);
  await waitFor("the worktree's tab closed", () => absent(driver, tabXpath("mill-feature")), PATIENCE);
  await until("the worktree gone from the recent list", () => !JSON.parse(readFileSync(session, "utf8")).recentPaths.includes(worktree));
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("a worktree deleted outside was marked stale on Reload, and pruning closed its tab and forgot it: passed");
});
