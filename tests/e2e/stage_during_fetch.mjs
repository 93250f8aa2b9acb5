// A stage clicked while a fetch waits on a slow remote lands at once: the
// file is in the staged list while the fetch still runs.
//
//   node stage_during_fetch.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { runWindowTest } from "./webdriver.mjs";
import { button, check, element, git, textAt, writeFiles } from "./actions_fixture.mjs";
import { TITLE_BAR, createRemotePair } from "./remote_pair_fixture.mjs";

let repository;

const setup = {
  prepare: (home) => {
    ({ repository } = createRemotePair(home, "atlas", { "atlas.txt": "maps\n" }));
    // The remote answers after 20 s: the user's own fetch runs its upload-pack.
    git(repository, ["config", "remote.origin.uploadpack", "sleep 20; git-upload-pack"]);
    writeFiles(repository, { "atlas.txt": "maps\nroads\n" });
  },
};

const FETCHING = `${TITLE_BAR}//button[normalize-space(.)='Fetching…']`;
const staged = () => git(repository, ["diff", "--cached", "--name-only"]).trim();

runWindowTest("stage_during_fetch.mjs", setup, async ({ driver, screenshotPath }) => {
  await driver.click(await element(driver, "the uncommitted-changes row", "//div[contains(@class,'uncommitted-row')]"));
  await element(driver, "atlas.txt in the unstaged list", "//li[@data-list='unstaged' and @data-path='atlas.txt']");

  await driver.click(await button(driver, "Fetch", TITLE_BAR));
  // The fetch is under way: Git's upload-pack sleeps on the remote side.
  await element(driver, "the fetch under way", FETCHING);
  const clicked = Date.now();
  await driver.click(await button(driver, "Stage all"));
  await element(driver, "atlas.txt in the staged list", "//li[@data-list='staged' and @data-path='atlas.txt']");
  const took = Date.now() - clicked;
  check(staged() === "atlas.txt", `Git's index holds ${JSON.stringify(staged())}`);
  check(took < 5_000, `the stage took ${took} ms during the fetch`);
  check((await textAt(driver, FETCHING)) !== null, "the fetch ended before the stage was seen");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log(`staged in ${took} ms while the fetch waited on its remote: passed`);
});
