// After fetch, pull and stash in the real window against a local bare
// remote that a colleague's clone pushes to, the window says what each
// did, and each action's note replaces the last one's: a fetch that
// fast-forwards the checked-out branch names it and that the working tree
// moved (and the branch's reflog names this program), a pull counts the
// commits it brought, a new stash counts its files.
//
//   node window_says_what_happened.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { runWindowTest } from "./webdriver.mjs";
import { button, check, confirmReview, element, git, rowXpath, writeFiles } from "./actions_fixture.mjs";
import { TITLE_BAR, createRemotePair, pushFromColleague, readsAll, until } from "./remote_pair_fixture.mjs";

let repository;
let other;

const setup = {
  prepare: (home) => {
    ({ repository, other } = createRemotePair(home, "shelf", { "shelf.txt": "boards\n" }));
  },
};

const NOTE = "//div[contains(@class,'notice--note')]";

runWindowTest("window_says_what_happened.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the first commit", rowXpath("Start"));

  // Fetch moves the checked-out main forward and says so.
  const restock = pushFromColleague(other, "main", "Restock", { "stock.txt": "apples\n" });
  await driver.click(await button(driver, "Fetch", TITLE_BAR));
  await readsAll(driver, "the fetch's note", NOTE, [
    "Fast-forwarded local branches: main.",
    "main is checked out: its working tree moved with it.",
  ]);
  await until("main fast-forwarded", () => git(repository, ["rev-parse", "HEAD"]).trim() === restock);
  const reflog = git(repository, ["reflog", "-1", "--format=%gs", "refs/heads/main"]).trim();
  check(reflog === "Quorvanta fetch: Fast-forward", `main's reflog reads ${JSON.stringify(reflog)}`);

  // Pull counts what it brought; its note replaces the fetch's.
  pushFromColleague(other, "main", "Reprice", { "prices.txt": "cheap\n" });
  pushFromColleague(other, "main", "Repaint", { "paint.txt": "blue\n" });
  await driver.click(await button(driver, "Pull", TITLE_BAR));
  await confirmReview(driver, "Pull", "Pull");
  const pulled = await readsAll(driver, "the pull's note", NOTE, ["Pulled 2 commits (fast-forward)"]);
  check(!pulled.includes("Fast-forwarded local branches"), `the fetch's note stayed: ${pulled}`);

  // A new stash counts its files; its note replaces the pull's.
  writeFiles(repository, { "shelf.txt": "oak boards\n", "label.txt": "new\n" });
  await driver.click(await button(driver, "Stash changes…", "//section[@aria-label='Stashes']"));
  await driver.click(await button(driver, "Stash", "//form[@aria-label='Stash changes']"));
  const stashed = await readsAll(driver, "the stash's note", NOTE, ["Stashed 2 files as stash@{0}"]);
  check(!stashed.includes("Pulled"), `the pull's note stayed: ${stashed}`);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("fetch, pull and stash each said what they did: passed");
});
