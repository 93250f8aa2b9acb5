// A repository whose ignore file is a FIFO never holds up another one's
// reads, in the real window: "stalled" (its `.git/info/exclude` is a FIFO,
// as a repository that arrived as files can have it) and "neighbour" are
// open as tabs. Round after round the test shows one tab, then the other,
// each time asking the stalled one's reads again; every round, a commit and
// a file made outside the neighbour appear in its history (F5) and in its
// working tree. The stalled one says which file it would wait on.
//
//   node neighbour_not_stalled.mjs <quorvanta executable> [screenshot.png]
//
// QUORVANTA_STALL_SECONDS sets how long the rounds go on (20 s unless set;
// 600 for the ten-minute run). Exits 77 (CTest's skip code) when Xvfb or
// WebKitWebDriver is not installed.

import { execFileSync } from "node:child_process";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { runWindowTest } from "./webdriver.mjs";
import { commit, element, rowXpath, writeFiles } from "./actions_fixture.mjs";
import { createRepository, openAtStart } from "./working_tree_fixture.mjs";

const TAB = (name) => `//*[@role='tab' and contains(normalize-space(.), '${name}')]`;
const SHOWN_TAB = (name) => `${TAB(name)}[@aria-selected='true']`;
const seconds = Number(process.env.QUORVANTA_STALL_SECONDS ?? "20");

let stalled;
let neighbour;

const setup = {
  prepare: (home) => {
    stalled = createRepository(home, "stalled", { "still.txt": "still\n" });
    neighbour = createRepository(home, "neighbour", { "busy.txt": "busy\n" });
    const exclude = join(stalled, ".git", "info", "exclude");
    rmSync(exclude, { force: true });
    execFileSync("mkfifo", [exclude]);
    openAtStart(home, stalled, neighbour);
  },
};

const showTab = async (driver, name) => {
  await driver.click(await element(driver, `the ${name} tab`, TAB(name)));
  await element(driver, `the ${name} tab shown`, SHOWN_TAB(name));
};

runWindowTest("neighbour_not_stalled.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the stalled repository's history", rowXpath("Start"));
  await driver.click(await element(driver, "the stalled repository's changes", "//div[contains(@class,'uncommitted-row')]"));
  await element(driver, "the stalled repository's reason", "//*[contains(., 'exclude is a FIFO')]");

  const started = Date.now();
  let round = 0;
  while (round < 2 || Date.now() - started < seconds * 1000) {
    round += 1;
    await showTab(driver, "stalled");
    await driver.execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F5' }));");
    await showTab(driver, "neighbour");
    commit(neighbour, `Round ${round}`, { "busy.txt": `busy ${round}\n` });
    writeFiles(neighbour, { [`loose-${round}.txt`]: `${round}\n` });
    await driver.execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F5' }));");
    await element(driver, `round ${round}'s commit in the neighbour's history`, rowXpath(`Round ${round}`));
    await driver.click(await element(driver, "the neighbour's changes", "//div[contains(@class,'uncommitted-row')]"));
    await element(driver, `round ${round}'s file in the neighbour's changes`, `//li[@data-list='untracked' and @data-path='loose-${round}.txt']`);
  }
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log(`the neighbour answered ${round} rounds in ${Math.round((Date.now() - started) / 1000)} s beside a repository with a FIFO ignore file: passed`);
});
