// The worktrees of a repository in the real window: a worktree made for a
// branch from the sidebar opens as a tab; removing it is refused in Git's
// words while it has changes, and once clean it goes, folder, tab and the
// terminal opened in it.
//
//   node worktrees.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { existsSync, readdirSync, readlinkSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { PATIENCE, button, check, chooseMenuItem, confirmQuestion, element, git, openMenu } from "./actions_fixture.mjs";
import { screenShows, typeLine } from "./terminal_screen.mjs";
import { CONSOLE, createRepository, openAtStart, openConsole } from "./working_tree_fixture.mjs";
import { until } from "./remote_pair_fixture.mjs";

const SECTION = "//section[@aria-label='Worktrees']";
const DIALOG = "//form[@role='dialog' and @aria-label='New worktree']";
const tabXpath = (name) => `//button[@role='tab'][span[contains(@class,'tab__name') and normalize-space(.)='${name}']]`;

let repository;
let worktree;

const setup = {
  prepare: (home) => {
    repository = createRepository(home, "mill", { "wheel.txt": "stone\n" });
    git(repository, ["branch", "feature"]);
    worktree = join(realpathSync(home), "mill-feature");
    openAtStart(home, repository);
  },
};

// Whether nothing in the page matches `xpath` yet.
const absent = async (driver, xpath) =>
  (await driver.execute(
    "return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue === null;",
    [xpath],
  ))
    ? true
    : undefined;

// The processes whose working directory lies in `folder` (a deleted
// folder's link reads "<path> (deleted)").
function processesIn(folder) {
  const found = [];
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const cwd = readlinkSync(`/proc/${pid}/cwd`);
      if (cwd === folder || cwd.startsWith(`${folder}/`) || cwd.startsWith(`${folder} `)) found.push(pid);
    } catch {
      // ended meanwhile, or not ours to read
    }
  }
  return found;
}

async function field(driver, label) {
  return element(driver, `the field ${label}`, `${DIALOG}//label[contains(normalize-space(.),'${label}')]//input`);
}

runWindowTest("worktrees.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the main worktree listed", `${SECTION}//li[@data-worktree='${repository}']`);
  await driver.click(await button(driver, "New worktree…", SECTION));
  const branch = await field(driver, "Branch");
  await driver.clear(branch);
  await driver.type(branch, "feature");
  const name = await field(driver, "Folder name");
  const folder = await driver.execute("return arguments[0].value;", [{ "element-6066-11e4-a52e-4f735466cecf": name }]);
  check(folder === "mill-feature", `the folder name reads ${JSON.stringify(folder)}`);
  await driver.click(await button(driver, "Create and open", DIALOG));

  await until("the worktree made", () => existsSync(join(worktree, "wheel.txt")));
  check(git(worktree, ["symbolic-ref", "--short", "HEAD"]).trim() === "feature", "the worktree is not on feature");
  await element(driver, "the worktree's tab, selected", `${tabXpath("mill-feature")}[@aria-selected='true']`);
  // A terminal in the worktree, which must end with it.
  await openConsole(driver);
  await driver.click(await button(driver, "New terminal", CONSOLE));
  await typeLine(driver, "echo in-$(basename $PWD)");
  await screenShows(driver, "the terminal running in the worktree", "in-mill-feature");
  check(processesIn(worktree).length > 0, "no process runs in the worktree");

  await driver.click(await element(driver, "the repository's tab", tabXpath("mill")));
  const row = `${SECTION}//li[@data-worktree='${worktree}']/button`;
  await element(driver, "the worktree listed on feature", `${row}[span[normalize-space(.)='feature']]`);

  writeFileSync(join(worktree, "wheel.txt"), "stone\ngrain\n");
  await openMenu(driver, "the worktree in the sidebar", row);
  await chooseMenuItem(driver, "Remove worktree…");
  await confirmQuestion(driver, "Remove worktree");
  await element(driver, "Git's refusal", `${SECTION}//pre[contains(@class,'error-text') and contains(.,'modified or untracked files')]`);
  check(existsSync(worktree), "a worktree with changes was removed");

  git(worktree, ["checkout", "--", "wheel.txt"]);
  await openMenu(driver, "the worktree in the sidebar", row);
  await chooseMenuItem(driver, "Remove worktree…");
  await confirmQuestion(driver, "Remove worktree");
  await until("the worktree's folder gone", () => !existsSync(worktree));
  await until("the worktree's terminal ended", () => processesIn(worktree).length === 0);
  await waitFor("the worktree's tab closed", () => absent(driver, tabXpath("mill-feature")), PATIENCE);
  await waitFor("the worktree no longer listed", () => absent(driver, row), PATIENCE);
  check(!git(repository, ["worktree", "list"]).includes("mill-feature"), "Git still lists the worktree");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("a worktree made, opened as a tab and removed: passed");
});
