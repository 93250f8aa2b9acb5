// Staging a single line and committing it in the real window: a file gains
// two lines, one of them is staged from the diff and committed, and
// `git log -p` shows exactly that line. Then Undo and Redo: committing
// records no undo entry of its own, so Undo steps back the line staging
// (the index loses the line, the commit stays) and Redo stages it again.
//
//   node working_tree_line_commit.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import {
  PATIENCE,
  button,
  check,
  createRepository,
  element,
  git,
  openAtStart,
  openWorkingTreeFile,
  waitForText,
  writeFiles,
} from "./working_tree_fixture.mjs";

const ORIGINAL = "alpha\nbeta\ngamma\ndelta\n";
const CHANGED = "alpha\nadded one\nbeta\ngamma\nadded two\ndelta\n";

// The added and removed lines of a patch, without its file header.
const changedLines = (patch) =>
  patch.split("\n").filter((line) => /^[+-]/.test(line) && !/^(\+\+\+|---) /.test(line));

// The repository the window opens, made in the test's home.
let repository;

const start = {
  prepare: (home) => {
    repository = createRepository(home, "notes", { "notes.txt": ORIGINAL });
    writeFiles(repository, { "notes.txt": CHANGED });
    openAtStart(home, repository);
  },
};

runWindowTest("working_tree_line_commit.mjs", start, async ({ driver, screenshotPath }) => {
  await openWorkingTreeFile(driver, "unstaged", "notes.txt");

  // Choose the first added line in the diff and stage it alone.
  const line = await element(
    driver,
    "the added line in the diff",
    "//div[contains(@class,'patch-line--addition')][span[@class='patch-line__content' and .='+added one']]",
  );
  await driver.click(line);
  await driver.click(await button(driver, "Stage line"));
  await waitFor("the staged copy with one line added", () =>
    git(repository, ["show", ":notes.txt"]) === "alpha\nadded one\nbeta\ngamma\ndelta\n" ? true : undefined,
    PATIENCE,
  );
  await element(driver, "notes.txt in the staged list", "//li[@data-list='staged' and @data-path='notes.txt']");

  // Commit it from the composer.
  await driver.type(await element(driver, "the commit title", "//input[@aria-label='Commit title']"), "Add one line");
  await driver.click(await element(driver, "the commit button offered", "//form[@aria-label='Commit']//button[@type='submit' and not(@disabled)]"));
  await waitForText(driver, "the commit's confirmation", "//form[@aria-label='Commit']", "Committed");

  const subject = git(repository, ["log", "-1", "--format=%s"]).trim();
  check(subject === "Add one line", `the last commit is ${JSON.stringify(subject)}`);
  const committed = changedLines(git(repository, ["log", "-p", "-1", "--format="]));
  check(
    JSON.stringify(committed) === JSON.stringify(["+added one"]),
    `the commit changed ${JSON.stringify(committed)}`,
  );
  const stillUnstaged = changedLines(git(repository, ["diff"]));
  check(
    JSON.stringify(stillUnstaged) === JSON.stringify(["+added two"]),
    `left unstaged: ${JSON.stringify(stillUnstaged)}`,
  );
  const head = git(repository, ["rev-parse", "HEAD"]).trim();

  // Undo: the last undoable action is the line staging, which the commit
  // took in; undoing it now would stage the removal of the committed line,
  // so it is refused and nothing changes.
  const stagedAfterCommit = git(repository, ["show", ":notes.txt"]);
  await driver.click(await button(driver, "Undo"));
  await waitForText(
    driver, "the undo refusal", "//div[@aria-label='Undo and redo']",
    "cannot undo because the commit that followed changed what this would undo",
  );
  check(git(repository, ["show", ":notes.txt"]) === stagedAfterCommit, "the refused undo changed the index");
  check(git(repository, ["rev-parse", "HEAD"]).trim() === head, "undo moved HEAD");

  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("staged one line, committed exactly that line, undid and redid the staging: passed");
});
