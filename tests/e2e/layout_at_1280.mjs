// The window at 1280×800 with its default panes, against a local bare
// remote: with the undo note shown every control of the history's toolbar
// takes a click at its centre; with a commit selected the subject column
// keeps over a third of the list; when a merge stops on a conflict the
// banner appears at its final height; with the console open the conflict
// view keeps 180 px, its choices and Commit take a click at their centre.
//
//   node layout_at_1280.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { runWindowTest } from "./webdriver.mjs";
import { button, check, confirmReview, element, git, rowXpath, writeFiles } from "./actions_fixture.mjs";
import { TITLE_BAR, clickOnTop, createRemotePair, pushFromColleague } from "./remote_pair_fixture.mjs";
import { openConsole, openWorkingTreeFile } from "./working_tree_fixture.mjs";

let repository;
let other;

const setup = {
  prepare: (home) => {
    ({ repository, other } = createRemotePair(home, "atlas", { "atlas.txt": "first\nthe common line\nlast\n" }));
    pushFromColleague(other, "main", "Colleague's map", { "map.txt": "north\n" });
  },
};

// The visible elements for `xpath` that a pointer at their centre does not
// meet (something else lies over them), as short descriptions.
async function covered(driver, xpath) {
  return driver.execute(
    `const found = document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
     const missed = [];
     for (let index = 0; index < found.snapshotLength; index += 1) {
       const node = found.snapshotItem(index);
       const box = node.getBoundingClientRect();
       if (box.width === 0 || box.height === 0) continue;
       const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
       if (hit === null || !(hit === node || node.contains(hit))) {
         missed.push(node.textContent.trim() + " under " + (hit === null ? "nothing" : hit.outerHTML.slice(0, 120)));
       }
     }
     return missed;`,
    [xpath],
  );
}

const height = (driver, xpath) =>
  driver.execute(
    `const node = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
     return node === null ? -1 : node.getBoundingClientRect().height;`,
    [xpath],
  );

const BANNER = "//div[contains(@class,'recovery-banner')]";

runWindowTest("layout_at_1280.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the first commit", rowXpath("Start"));

  // A pull changes a remote: Undo is off and its note says why.
  await driver.click(await button(driver, "Pull", TITLE_BAR));
  await confirmReview(driver, "Pull", "Pull");
  await element(driver, "the undo note", "//span[contains(@class,'undo-controls__note')]");
  const toolbar = await covered(driver, "//div[contains(@class,'history__toolbar')]//button");
  check(toolbar.length === 0, `toolbar controls lie under others: ${toolbar.join("; ")}`);

  // A commit selected: the review pane narrows the list, not its subjects.
  await driver.click(await element(driver, "the first commit", rowXpath("Start")));
  await element(driver, "the commit's review", "//section[contains(@class,'review')]");
  const share = await driver.execute(
    `const list = document.querySelector(".history__scroller").getBoundingClientRect().width;
     const subject = document.querySelector(".graph-row .graph-row__subject").getBoundingClientRect().width;
     const heading = document.querySelector(".history__subject").getBoundingClientRect().width;
     return [subject / list, heading / list];`,
    [],
  );
  check(share.every((part) => part >= 0.35), `the subject column holds ${share.map((part) => Math.round(part * 100))}% of the list`);
  const columns = await covered(driver, "//div[contains(@class,'history__columns')]//button");
  check(columns.length === 0, `column controls lie under others: ${columns.join("; ")}`);

  // A merge stops on a conflict: the banner comes at its final height.
  git(repository, ["switch", "-q", "-c", "topic"]);
  writeFiles(repository, { "atlas.txt": "first\nthe incoming line\nlast\n" });
  git(repository, ["commit", "-q", "-am", "Theirs"]);
  git(repository, ["switch", "-q", "main"]);
  writeFiles(repository, { "atlas.txt": "first\nour own line\nlast\n" });
  git(repository, ["commit", "-q", "-am", "Ours"]);
  try {
    git(repository, ["merge", "-q", "topic"]);
  } catch {
    // Stopped on the conflict, as intended.
  }
  await driver.click(await button(driver, "Reload"));
  await element(driver, "the recovery banner", BANNER);
  const first = await height(driver, BANNER);
  await element(driver, "the banner's Abort", `${BANNER}//button[normalize-space(.)='Abort']`);
  const last = await height(driver, BANNER);
  check(first === last, `the banner grew from ${first} px to ${last} px`);

  // The console open: the conflict view keeps its height, nothing covers its choices or Commit.
  await openConsole(driver);
  await element(driver, "the console", "//section[@aria-label='Console']");
  await openWorkingTreeFile(driver, "conflicted", "atlas.txt");
  const view = "//div[@aria-label='Conflict view']";
  await element(driver, "the conflict view", view);
  const conflictHeight = await height(driver, view);
  check(conflictHeight >= 180, `the conflict view is ${conflictHeight} px high`);
  const choices = await covered(driver, `${view}//span[@aria-label='Resolve the whole file']//button`);
  check(choices.length === 0, `conflict choices lie under others: ${choices.join("; ")}`);
  const commitButton = "//form[@aria-label='Commit']//button[contains(@class,'composer__commit')]";
  await driver.execute(
    `document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.scrollIntoView({ block: "nearest" });`,
    [commitButton],
  );
  const commit = await covered(driver, commitButton);
  check(commit.length === 0, `Commit lies under another element: ${commit.join("; ")}`);
  await clickOnTop(driver, "Use theirs", `${view}//span[@aria-label='Resolve the whole file']//button[starts-with(normalize-space(.),'Use theirs')]`);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("at 1280x800 every control took a click at its centre and the columns kept their room: passed");
});
