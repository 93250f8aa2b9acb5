// Fetch, pull, stash and checkout in the real window against a local bare
// remote that a colleague's clone pushes to: the window says what each did,
// and each action's note replaces the last one's. A fetch names the local
// branches it fast-forwarded (the checked-out one with its working tree, and
// each move's reflog line names this program); a pull whose own fetch
// already moved the branch says so; a pull counts the commits it brought; a
// new stash counts its files; the alert about a stash a checkout kept is
// withdrawn on Reload once that stash is gone, although another took its
// place in the list. Then on that branch a cherry-pick, a revert, a push and
// a stash pop each say what they did, in place of the last action's words.
//
//   node window_says_what_happened.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import {
  PATIENCE,
  button,
  check,
  chooseMenuItem,
  commit,
  confirmReview,
  element,
  git,
  openMenu,
  reviewXpath,
  rowXpath,
  textAt,
  writeFiles,
} from "./actions_fixture.mjs";
import { TITLE_BAR, createRemotePair, pushFromColleague, readsAll, until } from "./remote_pair_fixture.mjs";

let repository;
let other;

const setup = {
  prepare: (home) => {
    ({ repository, other } = createRemotePair(home, "shelf", { "shelf.txt": "boards\n" }));
    // dev tracks origin/dev and is checked out nowhere; oak changes the
    // shelf, so a change to it cannot be carried there.
    git(repository, ["branch", "dev"]);
    git(repository, ["push", "-q", "-u", "origin", "dev"]);
    git(repository, ["branch", "oak"]);
    git(repository, ["switch", "-q", "oak"]);
    commit(repository, "Oak shelf", { "shelf.txt": "oak boards\n" });
    git(repository, ["switch", "-q", "main"]);
    git(other, ["fetch", "-q"]);
  },
};

const NOTE = "//div[contains(@class,'notice--note')]";
const NOTE_TEXT = `${NOTE}/pre[contains(@class,'notice__text')]`;
const ALERT = "//div[contains(@class,'notice--alert')]";
const reflogLine = (branch) => git(repository, ["reflog", "-1", "--format=%gs", `refs/heads/${branch}`]).trim();
const head = () => git(repository, ["rev-parse", "HEAD"]).trim();
const short = (id) => id.slice(0, 7);
const stashes = () => git(repository, ["stash", "list", "--format=%H"]).trim().split("\n").filter(Boolean);

// Waits until the note reads `text` and nothing else.
async function readsExactly(driver, what, text) {
  let shown = null;
  try {
    await waitFor(what, async () => {
      shown = await textAt(driver, NOTE_TEXT);
      return shown === text ? true : undefined;
    }, PATIENCE);
  } catch (failure) {
    throw new Error(`${failure.message}: it reads ${JSON.stringify(shown)}, wanted ${JSON.stringify(text)}`);
  }
}

runWindowTest("window_says_what_happened.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the first commit", rowXpath("Start"));

  // Fetch moves the checked-out main and dev forward and names both.
  const restock = pushFromColleague(other, "main", "Restock", { "stock.txt": "apples\n" });
  const label = pushFromColleague(other, "dev", "Label", { "label.txt": "dev\n" });
  await driver.click(await button(driver, "Fetch", TITLE_BAR));
  await readsAll(driver, "the fetch's note", NOTE, [
    "Fast-forwarded local branches: dev, main.",
    "main is checked out: its working tree moved with it.",
  ]);
  await until("main fast-forwarded", () => head() === restock);
  check(git(repository, ["rev-parse", "dev"]).trim() === label, "dev was not fast-forwarded");
  for (const branch of ["main", "dev"]) {
    const line = reflogLine(branch);
    check(line === "Quorvanta fetch: Fast-forward", `${branch}'s reflog reads ${JSON.stringify(line)}`);
  }

  // Pull fetches first; on a clean tree that fetch moves main itself, and the review says so.
  const reprice = pushFromColleague(other, "main", "Reprice", { "prices.txt": "cheap\n" });
  await driver.click(await button(driver, "Pull", TITLE_BAR));
  await readsAll(driver, "the pull's review", reviewXpath("Pull"), [
    "The fetch already fast-forwarded main to origin/main, and its working tree with it: nothing is left to pull.",
  ]);
  check(head() === reprice, "the pull's fetch did not move main");
  await driver.click(await button(driver, "Close", reviewXpath("Pull")));

  // With a local change the fetch leaves main alone: the pull counts what it brought.
  pushFromColleague(other, "main", "Repaint", { "paint.txt": "blue\n" });
  const relabel = pushFromColleague(other, "main", "Relabel", { "label.txt": "main\n" });
  writeFiles(repository, { "scratch.txt": "a note\n" });
  await driver.click(await button(driver, "Pull", TITLE_BAR));
  await readsAll(driver, "the pull's plan", reviewXpath("Pull"), ["2 commits to pull"]);
  await confirmReview(driver, "Pull", "Pull");
  const pulled = await readsAll(driver, "the pull's note", NOTE, ["Pulled 2 commits (fast-forward)"]);
  check(!pulled.includes("Fast-forwarded local branches"), `the fetch's note stayed: ${pulled}`);
  check(head() === relabel, "the pull did not reach Relabel");

  // A new stash counts its files; its note replaces the pull's.
  writeFiles(repository, { "shelf.txt": "pine boards\n" });
  await driver.click(await button(driver, "Stash changes…", "//section[@aria-label='Stashes']"));
  await driver.click(await button(driver, "Stash", "//form[@aria-label='Stash changes']"));
  const stashed = await readsAll(driver, "the stash's note", NOTE, ["Stashed 2 files as stash@{0}"]);
  check(!stashed.includes("Pulled"), `the pull's note stayed: ${stashed}`);
  await until("the stash made", () => stashes().length === 1);

  // A checkout whose local change cannot come back keeps its stash: an alert names it.
  writeFiles(repository, { "shelf.txt": "pine boards\n" });
  await openMenu(driver, "oak in the sidebar", "//li[@data-reference='refs/heads/oak']/button[contains(@class,'reference__name')]");
  await chooseMenuItem(driver, "Check out oak");
  await confirmReview(driver, "Check out oak", "Check out oak");
  await until("the kept stash", () => stashes().length === 2);
  const kept = stashes()[0];
  await readsAll(driver, "the kept stash's alert", ALERT, ["Local changes could not be restored cleanly", kept.slice(0, 7)]);

  // Dropped outside, the earlier stash takes its slot: Reload withdraws the alert.
  git(repository, ["reset", "-q", "--hard"]);
  git(repository, ["stash", "drop", "-q", "stash@{0}"]);
  await driver.click(await button(driver, "Reload", "//div[contains(@class,'history__toolbar')]"));
  await waitFor("the alert withdrawn", async () => ((await driver.findAll(".notice--alert")).length === 0 ? true : undefined), PATIENCE);

  // On oak, a cherry-pick, a revert, a push and a pop each say what they did.
  const oakShelf = head();
  await openMenu(driver, "Restock in the history", rowXpath("Restock"));
  await chooseMenuItem(driver, "Cherry-pick…");
  await confirmReview(driver, `Cherry-pick ${short(restock)}`, "Cherry-pick");
  await readsExactly(driver, "the cherry-pick's note", `Cherry-picked ${short(restock)} onto oak`);
  check(git(repository, ["log", "-1", "--format=%s"]).trim() === "Restock", "Restock was not picked onto oak");

  await openMenu(driver, "Oak shelf in the history", rowXpath("Oak shelf"));
  await chooseMenuItem(driver, "Revert…");
  await confirmReview(driver, `Revert ${short(oakShelf)}`, "Revert");
  await readsExactly(driver, "the revert's note", `Reverted ${short(oakShelf)} on oak`);
  check(git(repository, ["show", "HEAD:shelf.txt"]) === "boards\n", "the revert did not undo the oak shelf");

  await driver.click(await button(driver, "Push", TITLE_BAR));
  await confirmReview(driver, "Push", "Push");
  await readsExactly(driver, "the push's note", "Pushed oak to origin");
  check(git(repository, ["rev-parse", "origin/oak"]).trim() === head(), "origin/oak is not oak");

  // Relabel's row has no room for the stash's label beside the commit's
  // review: its "+N" names it, and the Stashes section offers its menu.
  await element(driver, "the stash named on its row", `//div[@role='row' and @data-commit='${relabel}']//span[contains(@class,'label--more') and contains(@title,'stash@{0}')]`);
  await openMenu(driver, "the stash in the sidebar", "//section[@aria-label='Stashes']//li[@data-stash='stash@{0}']/button");
  await chooseMenuItem(driver, "Pop");
  await readsExactly(driver, "the pop's note", "Popped stash@{0}");
  check(stashes().length === 0, "the popped stash is still listed");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("fetch, pull, stash, checkout, cherry-pick, revert, push and pop each said what they did, and a gone stash's alert went: passed");
});

