// Local changes set aside for a rebase come back when the paused rebase is
// aborted outside the program: a rebase with local changes stops on a
// conflict, the tab is closed, `git rebase --abort` runs in a terminal, and
// on reopening the changes are back, the window says so, and the next
// rebase is not refused.
//
//   node leftover_auto_stash.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { PATIENCE, check, chooseMenuItem, commit, confirmReview, element, git, openMenu, textAt, writeFiles } from "./actions_fixture.mjs";
import { createRepository, openAtStart } from "./working_tree_fixture.mjs";
import { until } from "./remote_pair_fixture.mjs";

const BANNER = "//div[@aria-label='Operation in progress']";
const NOTE = "//div[@aria-label='Restored local changes']";
const MAIN = "//li[@data-reference='refs/heads/main']/button[contains(@class,'reference__name')]";
const LOCAL_CHANGE = "notes\nnot yet committed\n";

let repository;
let stateFile;

const setup = {
  prepare: (home) => {
    repository = createRepository(home, "kitchen", { "soup.txt": "water\nsalt\n", "notes.txt": "notes\n" });
    commit(repository, "Pepper", { "soup.txt": "water\npepper\n" });
    git(repository, ["switch", "-q", "-c", "topic", "HEAD~1"]);
    commit(repository, "Sea salt", { "soup.txt": "water\nsea salt\n" });
    writeFiles(repository, { "notes.txt": LOCAL_CHANGE });
    stateFile = join(repository, ".git", "quorvanta", "squash-stash.json");
    openAtStart(home, repository);
  },
};

async function rebaseTopicOntoMain(driver) {
  await openMenu(driver, "main in the sidebar", MAIN);
  await chooseMenuItem(driver, "Rebase topic onto main…");
  await confirmReview(driver, "Rebase topic onto main", "Rebase");
  await waitFor("the rebase stopped on soup.txt", async () => ((await textAt(driver, BANNER))?.includes("soup.txt") ? true : undefined), PATIENCE);
}

runWindowTest("leftover_auto_stash.mjs", setup, async ({ driver, screenshotPath }) => {
  await rebaseTopicOntoMain(driver);
  check(existsSync(stateFile), "the rebase kept no record of its auto-stash");
  check(readFileSync(join(repository, "notes.txt"), "utf8") === "notes\n", "the local change was not set aside");

  // Close the tab, abort outside, reopen from the recent list.
  await driver.click(await element(driver, "the tab's close button", "//button[contains(@class,'tab__close')]"));
  await element(driver, "the recent list", "//section[@aria-label='Recent repositories']");
  git(repository, ["rebase", "--abort"]);
  check(readFileSync(join(repository, "notes.txt"), "utf8") === "notes\n", "Git itself brought the change back");
  await driver.click(await element(driver, "kitchen in the recent list", "//button[contains(@class,'recent-list__entry')][span[normalize-space(.)='kitchen']]"));

  await waitFor("the note on what came back", async () =>
    (await textAt(driver, NOTE))?.includes("Restored the local changes set aside before the rebase") ? true : undefined, PATIENCE);
  check(readFileSync(join(repository, "notes.txt"), "utf8") === LOCAL_CHANGE, "the local change is not back");
  check(!existsSync(stateFile), "the auto-stash record stayed");
  check(git(repository, ["stash", "list"]).trim() === "", "the auto-stash was not dropped");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  // The next rebase is allowed: it sets the change aside again and stops.
  await rebaseTopicOntoMain(driver);
  check(readFileSync(join(repository, "notes.txt"), "utf8") === "notes\n", "the second rebase did not set the change aside");
  console.log("a leftover auto-stash came back on reopening and the next rebase ran: passed");
});
