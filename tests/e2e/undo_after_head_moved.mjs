// Undo never works against a HEAD that moved since its entry was recorded,
// in the real window:
// - "Create and check out" on an older commit, then Undo: HEAD goes back to
//   main before the new branch is deleted (never an emptied HEAD with every
//   file staged as new); Redo then gives back both, HEAD on the branch again;
// - in a new repository, Stage all, Commit, then Undo of the staging: refused
//   with the reason, and no committed file is staged for deletion.
//
//   node undo_after_head_moved.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { execFileSync } from "node:child_process";
import { realpathSync } from "node:fs";
import { join } from "node:path";
import { runWindowTest } from "./webdriver.mjs";
import { answerQuestion, button, check, chooseMenuItem, commit, confirmQuestion, element, git, openMenu, rowXpath, writeFiles } from "./actions_fixture.mjs";
import { createRepository, openAtStart, waitForText } from "./working_tree_fixture.mjs";
import { headBranch, until } from "./remote_pair_fixture.mjs";

const UNDO = "//div[@aria-label='Undo and redo']/button[normalize-space(.)='Undo']";
const REDO = "//div[@aria-label='Undo and redo']/button[normalize-space(.)='Redo']";
const UNDO_REFUSAL = "//span[contains(@class,'undo-controls__note') and @role='alert']";
const TAB = (name) => `//*[@role='tab' and contains(normalize-space(.), '${name}')]`;

let forge;
let fresh;
let older;

const setup = {
  prepare: (home) => {
    forge = createRepository(home, "forge", { "anvil.txt": "anvil\n" });
    older = git(forge, ["rev-parse", "HEAD"]).trim();
    commit(forge, "Hammer", { "anvil.txt": "anvil\nhammer\n" });
    const path = join(home, "fresh");
    execFileSync("git", ["init", "-q", "-b", "main", path]);
    git(path, ["config", "user.name", "Ada Lovelace"]);
    git(path, ["config", "user.email", "ada@example.com"]);
    git(path, ["config", "commit.gpgsign", "false"]);
    writeFiles(path, { "seed.txt": "seed\n", "soil.txt": "soil\n" });
    fresh = realpathSync(path);
    openAtStart(home, forge, fresh);
  },
};

async function pressUndo(driver, title) {
  await element(driver, `Undo offering ${title}`, `${UNDO}[not(@disabled) and @title='Undo ${title} (Ctrl+Z)']`);
  await driver.click(await element(driver, "the Undo button", `${UNDO}[not(@disabled)]`));
}

runWindowTest("undo_after_head_moved.mjs", setup, async ({ driver, screenshotPath }) => {
  // Create and check out on the older commit, then Undo.
  await openMenu(driver, "the older commit", rowXpath("Start"));
  await chooseMenuItem(driver, "Create branch here…");
  await answerQuestion(driver, "hotfix");
  await confirmQuestion(driver, "Create and check out");
  await until("hotfix checked out", () => headBranch(forge) === "hotfix");
  await pressUndo(driver, "Create branch hotfix");
  await until("HEAD back on main and hotfix gone", () =>
    headBranch(forge) === "main" && git(forge, ["for-each-ref", "refs/heads/hotfix"]).trim() === "");
  check(git(forge, ["rev-parse", "HEAD~1"]).trim() === older, "main moved");
  check(git(forge, ["status", "--porcelain"]).trim() === "", "the undo left changes behind");

  // Redo gives back what the undo took: the branch, and HEAD on it.
  await element(driver, "Redo offering the branch", `${REDO}[not(@disabled) and @title='Redo Create branch hotfix (Ctrl+Shift+Z)']`);
  await driver.click(await element(driver, "the Redo button", `${REDO}[not(@disabled)]`));
  await until("hotfix back and checked out", () => headBranch(forge) === "hotfix");
  check(git(forge, ["rev-parse", "HEAD"]).trim() === older, "hotfix is not at the older commit");
  check(git(forge, ["status", "--porcelain"]).trim() === "", "the redo left changes behind");
  await element(driver, "hotfix marked current", "//li[contains(@class,'reference--current') and @data-reference='refs/heads/hotfix']");

  // A new repository: Stage all, Commit, Undo.
  await driver.click(await element(driver, "the fresh repository's tab", TAB("fresh")));
  await driver.click(await element(driver, "the uncommitted-changes row", "//div[contains(@class,'uncommitted-row')]"));
  await element(driver, "the untracked file listed", "//li[@data-list='untracked' and @data-path='seed.txt']");
  await driver.click(await button(driver, "Stage all"));
  await until("both files staged", () => git(fresh, ["ls-files"]).trim() === "seed.txt\nsoil.txt");
  // Commit is offered once the window has read the staged files.
  await element(driver, "both files in the staged list", "//li[@data-list='staged' and @data-path='soil.txt']");
  await driver.type(await element(driver, "the commit title", "//input[@aria-label='Commit title']"), "Plant");
  await driver.click(await element(driver, "the commit button offered", "//form[@aria-label='Commit']//button[@type='submit' and not(@disabled)]"));
  await waitForText(driver, "the commit's confirmation", "//form[@aria-label='Commit']", "Committed");
  await pressUndo(driver, "Stage files");
  await waitForText(driver, "the refusal", UNDO_REFUSAL, "the commit that followed changed what this would undo");
  check(git(fresh, ["status", "--porcelain"]).trim() === "", "the undo staged a change against the commit");
  check(git(fresh, ["ls-files"]).trim() === "seed.txt\nsoil.txt", "the undo took files out of the index");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("undo after create-and-check-out returns HEAD first, redo checks the branch out again; undo of staging refused after the commit: passed");
});
