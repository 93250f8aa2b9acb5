// A "Discard hunk" confirmation left open while the status refresh reads the
// file's diff again, in the real window:
// - another hunk of the file changes meanwhile: confirming discards exactly
//   the hunk the confirmation showed, and the other change stays;
// - the shown hunk itself changes meanwhile: confirming discards nothing and
//   the pane says why.
//
//   node discard_during_refresh.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import {
  PATIENCE,
  button,
  check,
  createRepository,
  element,
  openAtStart,
  openWorkingTreeFile,
  waitForText,
  writeFiles,
} from "./working_tree_fixture.mjs";

// Line 26 becomes the second hunk's heading: long enough to push anything
// drawn after it past the diff's right edge.
const HEADING = `line 26 ${"is a long heading ".repeat(5)}`.trim();

// Forty numbered lines, with the given lines (1-based) replaced.
function text(changes = {}) {
  const original = (number) => (number === 26 ? HEADING : `line ${number}`);
  return Array.from({ length: 40 }, (_, index) => changes[index + 1] ?? original(index + 1)).join("\n") + "\n";
}

// The hunk buttons lie inside the diff's visible width.
const HUNK_BUTTONS_SHOWN = `
  const patch = document.querySelector(".patch").getBoundingClientRect();
  const buttons = [...document.querySelectorAll(".hunk-actions button")];
  return buttons.length > 0 && buttons.every((button) => {
    const box = button.getBoundingClientRect();
    return box.left >= patch.left && box.right <= patch.right;
  });`;

const CONFIRM = "//form[@role='dialog']//button[@type='submit' and normalize-space(.)='Discard']";
const diffLine = (content) => `//span[@class='patch-line__content' and .=${JSON.stringify(content)}]`;

// Opens the first hunk's confirmation, changes the file as `change` says,
// lets the periodic refresh run (as on focus) until the diff shows `shown`,
// and confirms.
async function discardFirstHunkAcross(driver, repository, change, shown) {
  await driver.click(await button(driver, "Discard hunk"));
  await element(driver, "the discard confirmation", CONFIRM);
  writeFiles(repository, { "f.txt": change });
  await driver.execute("window.dispatchEvent(new Event('focus'));");
  await element(driver, `the refreshed diff showing ${shown}`, diffLine(shown));
  // The confirmation is still open after the refresh.
  await driver.click(await element(driver, "the confirm button", CONFIRM));
}

// The repository the window opens, made in the test's home.
let repository;
const file = () => readFileSync(join(repository, "f.txt"), "utf8");

const start = {
  prepare: (home) => {
    repository = createRepository(home, "lines", { "f.txt": text() });
    writeFiles(repository, { "f.txt": text({ 3: "three changed", 30: "thirty changed" }) });
    openAtStart(home, repository);
  },
};

runWindowTest("discard_during_refresh.mjs", start, async ({ driver, screenshotPath }) => {
  await openWorkingTreeFile(driver, "unstaged", "f.txt");
  await element(driver, "the first hunk's change", diffLine("+three changed"));
  await element(driver, "the long hunk heading", `//span[@class='patch-line__content' and contains(., 'is a long heading')]`);
  check(await driver.execute(HUNK_BUTTONS_SHOWN), "a hunk's buttons lie outside the diff's visible width");

  // Another hunk changes under the confirmation: the shown one is discarded.
  await discardFirstHunkAcross(
    driver,
    repository,
    text({ 3: "three changed", 30: "thirty changed again" }),
    "+thirty changed again",
  );
  await waitFor(
    "the first hunk discarded",
    () => (file() === text({ 30: "thirty changed again" }) ? true : undefined),
    PATIENCE,
  );
  await waitFor(
    "the diff without the discarded hunk",
    () => driver.find(diffLine("+three changed")).then(() => undefined, () => true),
    PATIENCE,
  );

  // The shown hunk itself changes under the confirmation: nothing is discarded.
  writeFiles(repository, { "f.txt": text({ 3: "three changed", 30: "thirty changed again" }) });
  await driver.execute("window.dispatchEvent(new Event('focus'));");
  await element(driver, "the first hunk's change again", diffLine("+three changed"));
  const changedUnder = text({ 3: "three changed under", 30: "thirty changed again" });
  await discardFirstHunkAcross(driver, repository, changedUnder, "+three changed under");
  await waitForText(
    driver,
    "the refusal",
    "//div[@class='action-error']",
    "The file changed while the confirmation was open, so nothing was discarded.",
  );
  check(file() === changedUnder, `the file was changed after the refusal: ${JSON.stringify(file())}`);

  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("a discard confirmed across a refresh discarded what it showed, or said why not: passed");
});
