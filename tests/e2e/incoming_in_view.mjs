// Incoming commits in the real window, against a local bare remote that a
// colleague's clone pushes to: after Fetch, main shows ↓1 and the
// colleague's commit on origin/main is in the graph although origin/main is
// hidden behind main; clicking origin/dev, hidden behind a local dev with no
// upstream, pins it, selects its commit and says why it was hidden.
//
//   node incoming_in_view.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { runWindowTest } from "./webdriver.mjs";
import { button, element, git, rowXpath, writeFiles } from "./actions_fixture.mjs";
import { TITLE_BAR, clickOnTop, createRemotePair, pushFromColleague, readsAll } from "./remote_pair_fixture.mjs";

const sidebar = (fullName) => `//li[@data-reference='${fullName}']/button[contains(@class,'reference__name')]`;
const selectedRow = (subject) => `${rowXpath(subject)}[@aria-selected='true']`;

let other;

const setup = {
  prepare: (home) => {
    let repository;
    ({ repository, other } = createRemotePair(home, "dock", { "dock.txt": "boats\n" }));
    git(other, ["push", "-q", "origin", "HEAD:refs/heads/dev"]);
    git(repository, ["fetch", "-q"]);
    git(repository, ["branch", "--no-track", "dev", "origin/dev"]);
    // An untracked file keeps the fetch from fast-forwarding main itself.
    writeFiles(repository, { "log.txt": "arrivals\n" });
  },
};

runWindowTest("incoming_in_view.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the first commit", rowXpath("Start"));
  pushFromColleague(other, "main", "Unload cargo", { "cargo.txt": "crates\n" });
  pushFromColleague(other, "dev", "Paint the hull", { "hull.txt": "blue\n" });

  await driver.click(await button(driver, "Fetch", TITLE_BAR));
  await readsAll(driver, "main behind origin/main", sidebar("refs/heads/main"), ["↓1"]);
  await element(driver, "the incoming commit in the graph", rowXpath("Unload cargo"));

  await clickOnTop(driver, "origin/dev in the sidebar", sidebar("refs/remotes/origin/dev"));
  await element(driver, "origin/dev's commit selected", selectedRow("Paint the hull"));
  await readsAll(driver, "why it was hidden", "//div[contains(@class,'notice')]", [
    "origin/dev was hidden from the history because the local branch dev has its name; it is pinned now",
  ]);
  await element(driver, "origin/dev's pin", "//li[@data-reference='refs/remotes/origin/dev']/button[contains(@class,'pin') and @aria-pressed='true']");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("incoming commits and a hidden remote branch's commits are in view: passed");
});
