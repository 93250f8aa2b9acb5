// Undo in the real window names the journal entry it will run: after
// "Create tag t1" and then a hard reset (which records no entry), Undo still
// names the tag, the window offers the reset's own way back, and pressing
// Undo deletes t1 and leaves the reset alone. The repository has a local bare
// remote that a colleague's clone pushes to; the colleague's commit arrives
// with Fetch, which records nothing either.
//
//   node undo_names_its_entry.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import {
  PATIENCE,
  answerQuestion,
  button,
  check,
  chooseMenuItem,
  commit,
  confirmQuestion,
  confirmReview,
  element,
  git,
  openMenu,
  rowXpath,
} from "./actions_fixture.mjs";
import { TITLE_BAR, createRemotePair, pushFromColleague, readsAll, until } from "./remote_pair_fixture.mjs";

const UNDO = "//div[@aria-label='Undo and redo']/button[normalize-space(.)='Undo']";
const undoTitle = (driver) =>
  driver.execute(
    "return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.title ?? null;",
    [UNDO],
  );

let repository;
let other;
let start;

const setup = {
  prepare: (home) => {
    ({ repository, other } = createRemotePair(home, "mill", { "mill.txt": "wheel\n" }));
    commit(repository, "Grind", { "mill.txt": "wheel\nflour\n" });
    start = git(repository, ["rev-parse", "HEAD~1"]).trim();
  },
};

async function undoReads(driver, expected) {
  let title = null;
  await waitFor(`Undo named ${JSON.stringify(expected)}`, async () => {
    title = await undoTitle(driver);
    return title === expected ? true : undefined;
  }, PATIENCE).catch(() => check(false, `Undo reads ${JSON.stringify(title)}, not ${JSON.stringify(expected)}`));
}

runWindowTest("undo_names_its_entry.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the newest commit", rowXpath("Grind"));

  // The tag records an entry: Undo names it.
  await openMenu(driver, "the newest commit", rowXpath("Grind"));
  await chooseMenuItem(driver, "Create tag here…");
  await answerQuestion(driver, "t1");
  await confirmQuestion(driver, "Create tag");
  await until("t1 made", () => git(repository, ["tag", "--list", "t1"]).trim() === "t1");
  await undoReads(driver, "Undo Create tag t1 (Ctrl+Z)");

  // A colleague's push arrives with Fetch; the journal is as it was.
  pushFromColleague(other, "main", "Sharpen", { "stone.txt": "whet\n" });
  await driver.click(await button(driver, "Fetch", TITLE_BAR));
  await element(driver, "the fetch done", `${TITLE_BAR}//button[normalize-space(.)='Fetch' and not(@disabled)]`);

  // A hard reset records no entry: Undo still names the tag, and the window
  // offers the reset's own way back.
  const before = git(repository, ["rev-parse", "HEAD"]).trim();
  await openMenu(driver, "the first commit", rowXpath("Start"));
  await chooseMenuItem(driver, "Reset main to here…");
  await confirmReview(driver, `Reset to ${start.slice(0, 7)}`, "Hard");
  await until("main reset", () => git(repository, ["rev-parse", "HEAD"]).trim() === start);
  await readsAll(driver, "the reset's way back", "//div[contains(@class,'notice')]", [`To go back: git reset --hard ${before}`]);
  await undoReads(driver, "Undo Create tag t1 (Ctrl+Z)");

  // Undo runs exactly that entry: t1 goes, the reset stays.
  await driver.click(await element(driver, "Undo", `${UNDO}[not(@disabled)]`));
  await until("t1 deleted", () => git(repository, ["tag", "--list", "t1"]).trim() === "");
  await readsAll(driver, "the undo's message", "//div[@aria-label='Undo and redo']", ["Undid Create tag t1."]);
  check(git(repository, ["rev-parse", "HEAD"]).trim() === start, "the undo moved HEAD");
  await undoReads(driver, "Nothing to undo (Ctrl+Z)");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("Undo named and ran the tag's entry across a fetch and a reset: passed");
});
