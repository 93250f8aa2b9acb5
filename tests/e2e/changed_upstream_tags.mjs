// A tag moved upstream: "Fetch all tags" leaves the local tag alone, lists it
// with both targets, and on request moves it to the remote's target.
//
//   node changed_upstream_tags.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { runWindowTest } from "./webdriver.mjs";
import { button, check, commit, git, textAt } from "./actions_fixture.mjs";
import { createRemotePair, readsAll, until } from "./remote_pair_fixture.mjs";

const DIALOG = "//*[@role='dialog' and @aria-label='Tags changed upstream']";

let repository;
let moved;
let local;

const setup = {
  prepare: (home) => {
    let other;
    ({ repository, other } = createRemotePair(home, "bakery", { "bread.txt": "flour\n" }));
    git(repository, ["tag", "v1"]);
    git(repository, ["push", "-q", "origin", "v1"]);
    local = git(repository, ["rev-parse", "v1"]).trim();
    git(other, ["pull", "-q"]);
    moved = commit(other, "Rye", { "bread.txt": "flour\nrye\n" });
    git(other, ["tag", "-f", "v1"]);
    git(other, ["push", "-q", "-f", "origin", "main", "v1"]);
  },
};

runWindowTest("changed_upstream_tags.mjs", setup, async ({ driver, screenshotPath }) => {
  await driver.click(await button(driver, "Fetch all tags", "//section[@aria-label='Tags']"));
  await readsAll(driver, "the changed tag listed", DIALOG, [`v1: ${local.slice(0, 8)} here, ${moved.slice(0, 8)} on origin`]);
  check(git(repository, ["rev-parse", "v1"]).trim() === local, "the fetch moved the local tag by itself");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  await driver.click(await button(driver, "Replace the tag with origin's", DIALOG));
  await until("v1 moved to origin's target", () => git(repository, ["rev-parse", "v1"]).trim() === moved).catch(async (failure) => {
    throw new Error(`${failure.message}; the dialog reads ${JSON.stringify(await textAt(driver, DIALOG))}`);
  });
  console.log("a tag changed upstream was listed and replaced: passed");
});
