// Rebases and a fetch that stop part of the way, in the real window against
// a local bare remote: the review of a rebase of another branch says the
// repository ends up on that branch, and it does; a rebase that Git stops
// for want of a committer identity shows Git's words where it was started
// and in the banner; a fetch cancelled from the Git log is shown there as
// cancelled, not as failed, and its process group ends at once; the fetch
// button's "Fetch cancelled" stays while a review is open and goes once the
// next action, a checkout, has finished.
//
//   node rebase_and_fetch_stops.mjs <quorvanta executable> [screenshot.png]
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
  confirmQuestion,
  confirmReview,
  element,
  git,
  openMenu,
  reviewXpath,
  rowXpath,
  textAt,
  waitForReview,
} from "./actions_fixture.mjs";
import { CONSOLE } from "./working_tree_fixture.mjs";
import { TITLE_BAR, createRemotePair, headBranch, readsAll, until } from "./remote_pair_fixture.mjs";

let repository;

const setup = {
  prepare: (home) => {
    ({ repository } = createRemotePair(home, "atlas", { "atlas.txt": "maps\n" }));
    for (const [branch, subject, file] of [["topic", "Topic work", "topic.txt"], ["side", "Side work", "side.txt"]]) {
      git(repository, ["switch", "-q", "-c", branch, "main"]);
      commit(repository, subject, { [file]: `${branch}\n` });
    }
    git(repository, ["switch", "-q", "main"]);
    commit(repository, "Main work", { "main.txt": "main\n" });
  },
};

const BANNER = "//div[@aria-label='Operation in progress']";
const ALERT = "//div[contains(@class,'notice--alert')]";
const branchXpath = (name) => `//li[@data-reference='refs/heads/${name}']/button[contains(@class,'reference__name')]`;
const CANCELLED = `${TITLE_BAR}//span[@role='status' and normalize-space(.)='Fetch cancelled']`;
const FETCH_ENTRY = `${CONSOLE}//li[contains(@class,'log-entry')][.//span[contains(@class,'log-entry__command') and starts-with(normalize-space(.),'git fetch')]]`;

runWindowTest("rebase_and_fetch_stops.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the newest commit", rowXpath("Main work"));

  // Rebase topic (not checked out) onto main: the review says where the repository ends up.
  await openMenu(driver, "topic in the sidebar", branchXpath("topic"));
  await chooseMenuItem(driver, "Rebase topic onto…");
  await confirmQuestion(driver, "Plan rebase");
  await readsAll(driver, "the rebase's review", reviewXpath("Rebase topic onto main"), [
    "topic is checked out first, and the repository stays on topic afterwards.",
  ]);
  await confirmReview(driver, "Rebase topic onto main", "Rebase");
  const main = git(repository, ["rev-parse", "main"]).trim();
  await until("topic rebased onto main", () => git(repository, ["rev-parse", "topic~1"]).trim() === main);
  check(headBranch(repository) === "topic", `the repository is on ${headBranch(repository)}, not topic`);

  // Without a committer identity Git stops the next rebase after its first step.
  git(repository, ["config", "--unset", "user.email"]);
  git(repository, ["config", "user.useConfigOnly", "true"]);
  await openMenu(driver, "side in the sidebar", branchXpath("side"));
  await chooseMenuItem(driver, "Rebase topic onto side…");
  await confirmReview(driver, "Rebase topic onto side", "Rebase");
  await readsAll(driver, "Git's words where the rebase started", ALERT, ["Git stopped the rebase:", "Committer identity unknown"]);
  await readsAll(driver, "Git's words in the banner", BANNER, ["A rebase is in progress.", "Git stopped the rebase:", "Committer identity unknown"]);
  await driver.click(await button(driver, "Abort", BANNER));
  await confirmQuestion(driver, "Abort");
  await waitFor("the banner gone", async () => ((await driver.findAll(".recovery-banner")).length === 0 ? true : undefined), PATIENCE);
  check(headBranch(repository) === "topic", "the abort left topic");

  // A fetch whose remote answers slowly is cancelled from the Git log.
  git(repository, ["config", "remote.origin.uploadpack", "sleep 60; git-upload-pack"]);
  await driver.click(await button(driver, "Fetch", TITLE_BAR));
  await driver.click(await button(driver, "Cancel", FETCH_ENTRY));
  await readsAll(driver, "the cancelled fetch in the Git log", `${FETCH_ENTRY}//span[contains(@class,'log-entry__state')]`, ["cancelled"]);
  const state = await textAt(driver, `${FETCH_ENTRY}//span[contains(@class,'log-entry__state')]`);
  check(!/failed/i.test(state), `the cancelled fetch reads ${JSON.stringify(state)}`);
  await element(driver, "the fetch button's word", CANCELLED);
  check((await driver.findAll(".notice--alert")).length === 0, "the cancel was shown as a failure");

  // Planning the next action leaves the word; that action finishing withdraws it.
  await openMenu(driver, "main in the sidebar", branchXpath("main"));
  await chooseMenuItem(driver, "Check out main");
  await waitForReview(driver, "Check out main");
  check((await textAt(driver, CANCELLED)) !== null, "the word went before the checkout ran");
  await confirmReview(driver, "Check out main", "Check out main");
  await until("main checked out", () => headBranch(repository) === "main");
  await waitFor("the word withdrawn", async () => ((await textAt(driver, CANCELLED)) === null ? true : undefined), PATIENCE);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("rebases said where they end and why they stopped, and a cancelled fetch read as cancelled until the next action: passed");
});
