// Stashes and an interrupted rebase in the real window: local changes are
// stashed, the stash is drawn in the graph at its commit and popped from
// there; then a rebase that conflicts stops, the banner shows it with its
// conflicted path, and Abort brings the repository back to where it was.
//
//   node stash_recovery.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import {
  PATIENCE,
  button,
  check,
  chooseMenuItem,
  commit,
  confirmQuestion,
  confirmReview,
  element,
  git,
  openMenu,
  textAt,
  writeFiles,
} from "./actions_fixture.mjs";
import { createRepository, openAtStart } from "./working_tree_fixture.mjs";

const BANNER = "//div[@aria-label='Operation in progress']";
const until = (what, test) => waitFor(what, () => (test() ? true : undefined), PATIENCE);

// The repository the window opens, made in the test's home.
let repository;

const start = {
  prepare: (home) => {
    repository = createRepository(home, "recipes", { "soup.txt": "water\nsalt\n", "notes.txt": "notes\n" });
    commit(repository, "Salt to taste", { "soup.txt": "water\npepper\n" });
    git(repository, ["switch", "-q", "-c", "topic", "HEAD~1"]);
    commit(repository, "More salt", { "soup.txt": "water\nsea salt\n" });
    writeFiles(repository, { "notes.txt": "notes\nto stash\n" });
    openAtStart(home, repository);
  },
};

runWindowTest("stash_recovery.mjs", start, async ({ driver, screenshotPath }) => {
  const topicTip = git(repository, ["rev-parse", "HEAD"]).trim();

  // Stash everything; the stash appears at topic's tip in the graph.
  await driver.click(await button(driver, "Stash changes…", "//section[@aria-label='Stashes']"));
  await driver.click(await button(driver, "Stash", "//form[@aria-label='Stash changes']"));
  await until("the stash made", () => git(repository, ["stash", "list"]).trim().split("\n").filter(Boolean).length === 1);
  await until("the change put away", () => readFileSync(join(repository, "notes.txt"), "utf8") === "notes\n");
  const label = `//div[@role='row' and @data-commit='${topicTip}']//span[@data-stash='stash@{0}']`;
  await element(driver, "the stash in the graph at its commit", label);

  // Pop it from its label.
  await openMenu(driver, "the stash's label", label);
  await chooseMenuItem(driver, "Pop");
  await until("the stash popped", () => git(repository, ["stash", "list"]).trim() === "");
  await until("the stashed change back", () => readFileSync(join(repository, "notes.txt"), "utf8") === "notes\nto stash\n");
  git(repository, ["checkout", "--", "notes.txt"]);

  // A rebase onto main conflicts on soup.txt: the banner shows it.
  await openMenu(driver, "main in the sidebar", "//li[@data-reference='refs/heads/main']/button[contains(@class,'reference__name')]");
  await chooseMenuItem(driver, "Rebase topic onto main…");
  await confirmReview(driver, "Rebase topic onto main", "Rebase");
  await element(driver, "the recovery banner", BANNER);
  await waitFor("the conflicted path in the banner", async () =>
    (await textAt(driver, BANNER))?.includes("soup.txt") ? true : undefined, PATIENCE);
  const banner = await textAt(driver, BANNER);
  for (const part of ["A rebase is in progress.", "More salt", "Continue", "Skip", "Abort", "Skip hooks"]) {
    check(banner.includes(part), `the banner lacks ${JSON.stringify(part)}: ${banner}`);
  }
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  // Abort: the repository is as it was.
  await driver.click(await button(driver, "Abort", BANNER));
  await confirmQuestion(driver, "Abort");
  await waitFor("the banner gone", async () => ((await driver.findAll(".recovery-banner")).length === 0 ? true : undefined), PATIENCE);
  check(git(repository, ["symbolic-ref", "--short", "HEAD"]).trim() === "topic", "topic is no longer checked out");
  check(git(repository, ["rev-parse", "HEAD"]).trim() === topicTip, "topic moved");
  check(git(repository, ["status", "--porcelain"]) === "", "the abort left local changes");
  check(!existsSync(join(repository, ".git", "rebase-merge")), "the rebase is still in progress");

  console.log("stashed, saw the stash in the graph, popped it, aborted a conflicting rebase: passed");
});
