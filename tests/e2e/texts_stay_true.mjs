// Each text says what is true now, in the real window. A stash popped onto a
// change of the same line left a path unmerged with no operation running: a
// banner offers the ways forward, and resolving and marking the path from it
// brings the repository back to clean. Commit is off (saying why) while a
// path is in conflict and while nothing is staged; Undo is off while the
// journal has nothing to undo. A failed commit's words (a commit-msg hook's)
// go with the next action. After an Undo of "Create and check out" the
// Worktrees section names the branch HEAD is back on. A cherry-pick that
// stops on a conflict: in every frame the banner counts the paths the
// Conflicts list shows, so "1 path is in conflict" goes the moment the path
// is marked resolved; Abort ends it. A fetch cancelled from the Git log
// says so until the next action, a stage.
//
//   node texts_stay_true.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { chmodSync, existsSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import {
  PATIENCE,
  answerQuestion,
  button,
  check,
  chooseMenuItem,
  confirmQuestion,
  createWithRemote,
  element,
  git,
  openMenu,
  reviewXpath,
  rowXpath,
  writeFiles,
} from "./actions_fixture.mjs";
import { CONSOLE, openAtStart, textAt } from "./working_tree_fixture.mjs";
import { TITLE_BAR, until } from "./remote_pair_fixture.mjs";

let repository;
let theirs;

const setup = {
  prepare: (home) => {
    ({ repository } = createWithRemote(home, "weir", { "weir.txt": "first\nthe common line\nlast\n" }));
    git(repository, ["switch", "-q", "-c", "topic"]);
    writeFiles(repository, { "weir.txt": "first\nthe incoming line\nlast\n" });
    git(repository, ["commit", "-q", "-am", "Theirs"]);
    theirs = git(repository, ["rev-parse", "HEAD"]).trim();
    git(repository, ["switch", "-q", "main"]);
    writeFiles(repository, { "weir.txt": "first\nour own line\nlast\n" });
    git(repository, ["commit", "-q", "-am", "Ours"]);
    // A stash of a change to the line the next commit changes too: popped, it
    // leaves weir.txt unmerged, and Git keeps the stash.
    writeFiles(repository, { "weir.txt": "first\na stashed line\nlast\n" });
    git(repository, ["stash", "push", "-q"]);
    writeFiles(repository, { "weir.txt": "first\na revised line\nlast\n" });
    git(repository, ["commit", "-q", "-am", "Revise"]);
    try {
      git(repository, ["stash", "pop", "-q"]);
    } catch {
      // The pop stops on the conflict, as intended.
    }
    check(git(repository, ["diff", "--name-only", "--diff-filter=U"]).trim() === "weir.txt", "the pop left no conflict");
    const hook = join(repository, ".git", "hooks", "commit-msg");
    writeFileSync(hook, '#!/bin/sh\nif grep -q draft "$1"; then echo "drafts are not committed" >&2; exit 1; fi\n');
    chmodSync(hook, 0o755);
    writeFiles(repository, { "notes.txt": "soundings\n" });
    openAtStart(home, repository);
  },
};

const UNDO = "//div[@aria-label='Undo and redo']/button[normalize-space(.)='Undo']";
const UNMERGED = "//div[@role='region' and @aria-label='Unmerged paths']";
const OPERATION = "//div[@role='region' and @aria-label='Operation in progress']";
const COMPOSER = "//form[@aria-label='Commit']";
const COMMIT = `${COMPOSER}//button[contains(@class,'composer__commit')]`;
const COMPOSER_ERROR = `${COMPOSER}//pre[contains(@class,'composer__error')]`;
const TITLE = "//input[@aria-label='Commit title']";
const CONFLICT_VIEW = "//div[@aria-label='Conflict view']";
const USE_THEIRS = `${CONFLICT_VIEW}//span[@aria-label='Resolve the whole file']//button[starts-with(normalize-space(.),'Use theirs')]`;
const CANCELLED = `${TITLE_BAR}//span[@role='status' and normalize-space(.)='Fetch cancelled']`;
const FETCH_ENTRY = `${CONSOLE}//li[contains(@class,'log-entry')][.//span[contains(@class,'log-entry__command') and starts-with(normalize-space(.),'git fetch')]]`;
const worktreeBranch = (path) => `//section[@aria-label='Worktrees']//li[@data-worktree='${path}']//span[contains(@class,'reference__sync')]`;

// Whether nothing in the page matches `xpath`.
const absent = (driver, xpath) =>
  driver.execute(
    "return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue === null;",
    [xpath],
  );

const attribute = (driver, xpath, name) =>
  driver.execute(
    "return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.getAttribute(arguments[1]) ?? null;",
    [xpath, name],
  );

// Commit is off, and its tooltip says `why`.
async function commitOff(driver, why) {
  let title = null;
  await waitFor(`Commit off (${why})`, async () => {
    title = await attribute(driver, COMMIT, "title");
    return title?.includes(why) && (await attribute(driver, COMMIT, "disabled")) !== null ? true : undefined;
  }, PATIENCE).catch(() => check(false, `Commit says ${JSON.stringify(title)}, not that it is off: ${JSON.stringify(why)}`));
}

async function setTitle(driver, text) {
  const field = await element(driver, "the commit title", TITLE);
  await driver.clear(field);
  await driver.type(field, text);
}

// From now on, records every frame in which the operation banner counts
// other paths in conflict than the Conflicts list shows.
const WATCH_BANNER = `
  window.__disagreements = [];
  const look = () => {
    const head = document.querySelector("[aria-label='Operation in progress'] .recovery-banner__head")?.textContent ?? "";
    const listed = document.querySelectorAll("li[data-list='conflicted']").length;
    const counted = /(\\d+) paths? (?:is|are) in conflict/.exec(head);
    const says = counted !== null ? Number(counted[1]) : head.includes("No conflicts are left") ? 0 : null;
    if (says !== null && says !== listed) window.__disagreements.push("the banner says " + says + ", the list shows " + listed);
    requestAnimationFrame(look);
  };
  requestAnimationFrame(look);`;

runWindowTest("texts_stay_true.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the newest commit", rowXpath("Revise"));
  // Nothing recorded yet: Undo is off.
  await element(driver, "Undo off", `${UNDO}[@disabled]`);
  check((await attribute(driver, UNDO, "title")) === "Nothing to undo (Ctrl+Z)", "Undo does not say there is nothing to undo");

  // The pop's conflict: no operation to continue or abort, a banner with the ways forward.
  await element(driver, "the unmerged banner's path", `${UNMERGED}//ul[@aria-label='Conflicted paths']//button[normalize-space(.)='weir.txt']`);
  check(await absent(driver, OPERATION), "an operation banner is shown with no operation running");
  await driver.click(await button(driver, "Resolve…", UNMERGED));
  await element(driver, "weir.txt's conflict view", CONFLICT_VIEW);
  await setTitle(driver, "Survey draft");
  await commitOff(driver, "Resolve the conflicts");
  await driver.click(await element(driver, "Use theirs", `${USE_THEIRS}[not(@disabled)]`));
  await waitFor("the conflict markers gone", async () =>
    ((await textAt(driver, CONFLICT_VIEW)) ?? "").includes("No conflict markers are left") ? true : undefined, PATIENCE);
  await driver.click(await button(driver, "Mark resolved", UNMERGED));
  await waitFor("the unmerged banner gone", async () => ((await absent(driver, UNMERGED)) ? true : undefined), PATIENCE);
  check(git(repository, ["diff", "--name-only", "--diff-filter=U"]).trim() === "", "weir.txt is still unmerged");

  // Something staged: Commit acts; the hook refuses, and its words stay only until the next action.
  await element(driver, "Commit on", `${COMMIT}[not(@disabled)]`);
  await driver.click(await element(driver, "Commit", COMMIT));
  await waitFor("the hook's refusal", async () =>
    ((await textAt(driver, COMPOSER_ERROR)) ?? "").includes("drafts are not committed") ? true : undefined, PATIENCE);
  await driver.click(await button(driver, "Stage all"));
  await element(driver, "notes.txt staged", "//li[@data-list='staged' and @data-path='notes.txt']");
  await waitFor("the refusal withdrawn", async () => ((await absent(driver, COMPOSER_ERROR)) ? true : undefined), PATIENCE);
  await element(driver, "Undo on", `${UNDO}[not(@disabled)]`);
  await setTitle(driver, "Survey");
  await driver.click(await element(driver, "Commit", `${COMMIT}[not(@disabled)]`));
  await until("Survey committed", () => git(repository, ["log", "-1", "--format=%s"]).trim() === "Survey");
  await commitOff(driver, "Nothing is staged");

  // Undo of "Create and check out": the Worktrees section names main again.
  await openMenu(driver, "Survey in the history", rowXpath("Survey"));
  await chooseMenuItem(driver, "Create branch here…");
  await answerQuestion(driver, "sounding");
  await confirmQuestion(driver, "Create and check out");
  await until("sounding checked out", () => git(repository, ["symbolic-ref", "--short", "HEAD"]).trim() === "sounding");
  await waitFor("the worktree on sounding", async () => ((await textAt(driver, worktreeBranch(repository))) === "sounding" ? true : undefined), PATIENCE);
  await driver.click(await element(driver, "Undo", `${UNDO}[not(@disabled)]`));
  await until("main checked out again", () => git(repository, ["symbolic-ref", "--short", "HEAD"]).trim() === "main");
  await waitFor("the worktree back on main", async () => ((await textAt(driver, worktreeBranch(repository))) === "main" ? true : undefined), PATIENCE)
    .catch(async () => check(false, `after the undo the Worktrees section names ${JSON.stringify(await textAt(driver, worktreeBranch(repository)))}`));

  // A cherry-pick that stops on a conflict: the banner counts what the list shows, in every frame.
  await openMenu(driver, "Theirs in the history", rowXpath("Theirs"));
  await chooseMenuItem(driver, "Cherry-pick…");
  const review = reviewXpath(`Cherry-pick ${theirs.slice(0, 7)}`);
  await element(driver, "the cherry-pick's review", review);
  await driver.click(await button(driver, "Cherry-pick", review));
  // Git's words on the stop stay in the review until it is closed.
  await element(driver, "the banner's conflicted path", `${OPERATION}//ul[@aria-label='Conflicted paths']//button[normalize-space(.)='weir.txt']`);
  await driver.click(await button(driver, "Cancel", review));
  await driver.click(await element(driver, "weir.txt in the banner", `${OPERATION}//ul[@aria-label='Conflicted paths']//button[normalize-space(.)='weir.txt']`));
  await driver.click(await element(driver, "weir.txt in the Conflicts list", "//li[@data-list='conflicted' and @data-path='weir.txt']"));
  await element(driver, "weir.txt's conflict view", CONFLICT_VIEW);
  await setTitle(driver, "Pick");
  await commitOff(driver, "Resolve the conflicts");
  await driver.click(await element(driver, "Use theirs", `${USE_THEIRS}[not(@disabled)]`));
  await waitFor("the conflict markers gone", async () =>
    ((await textAt(driver, CONFLICT_VIEW)) ?? "").includes("No conflict markers are left") ? true : undefined, PATIENCE);
  await driver.execute(WATCH_BANNER, []);
  await driver.click(await button(driver, "Mark resolved", CONFLICT_VIEW));
  await waitFor("the banner saying no conflict is left", async () =>
    ((await textAt(driver, OPERATION)) ?? "").includes("No conflicts are left") ? true : undefined, PATIENCE);
  await driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));", []);
  const disagreements = await driver.execute("return window.__disagreements;", []);
  check(disagreements.length === 0, `the banner and the Conflicts list disagreed: ${[...new Set(disagreements)].join("; ")}`);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  await driver.click(await button(driver, "Abort", OPERATION));
  await confirmQuestion(driver, "Abort");
  await waitFor("the operation banner gone", async () => ((await absent(driver, OPERATION)) ? true : undefined), PATIENCE);
  check(!existsSync(join(repository, ".git", "CHERRY_PICK_HEAD")), "the cherry-pick is still in progress");
  check(await absent(driver, COMPOSER_ERROR), "the composer shows a failure after the abort");

  // A fetch cancelled from the Git log says so until the next action: a stage.
  git(repository, ["config", "remote.origin.uploadpack", "sleep 60; git-upload-pack"]);
  await driver.click(await button(driver, "Fetch", TITLE_BAR));
  await driver.click(await button(driver, "Cancel", FETCH_ENTRY));
  await element(driver, "the fetch button's word", CANCELLED);
  writeFiles(repository, { "tide.txt": "low\n" });
  await driver.click(await button(driver, "Refresh", "//section[@aria-label='Working tree']"));
  await element(driver, "tide.txt listed", "//li[@data-list='untracked' and @data-path='tide.txt']");
  check((await textAt(driver, CANCELLED)) !== null, "the word went before the next action");
  await driver.click(await button(driver, "Stage all"));
  await element(driver, "tide.txt staged", "//li[@data-list='staged' and @data-path='tide.txt']");
  await waitFor("the word withdrawn", async () => ((await textAt(driver, CANCELLED)) === null ? true : undefined), PATIENCE);
  console.log("every text said what was true and went when it stopped being true: passed");
});
