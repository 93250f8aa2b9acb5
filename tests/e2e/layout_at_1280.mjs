// The window at 1280×800 with its default panes, against a local bare
// remote: with the undo note shown every visible control takes a click at
// its centre; with a commit selected the subject column keeps over a third
// of the list and every control still takes its click; when a rebase
// started here stops on a conflict the banner has one height from the
// moment it appears; with the console open the conflict view keeps 180 px,
// and its choices, Commit and every other control take a click at their
// centre.
//
//   node layout_at_1280.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { runWindowTest } from "./webdriver.mjs";
import { button, check, chooseMenuItem, confirmReview, element, git, openMenu, rowXpath, writeFiles } from "./actions_fixture.mjs";
import { TITLE_BAR, clickOnTop, createRemotePair, pushFromColleague } from "./remote_pair_fixture.mjs";
import { CONSOLE, openConsole, openWorkingTreeFile } from "./working_tree_fixture.mjs";

let repository;
let other;

const setup = {
  prepare: (home) => {
    ({ repository, other } = createRemotePair(home, "atlas", { "atlas.txt": "first\nthe common line\nlast\n" }));
    pushFromColleague(other, "main", "Colleague's map", { "map.txt": "north\n" });
  },
};

// The visible elements for `xpath` that a pointer at their centre does not
// meet (something else lies over them), as short descriptions. An element
// whose centre lies outside the window or scrolled out of a container that
// clips it is not visible, and is left out.
async function covered(driver, xpath) {
  return driver.execute(
    `const found = document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
     const missed = [];
     const inside = (x, y, box) => x >= box.left && x < box.right && y >= box.top && y < box.bottom;
     const shown = (node, x, y) => {
       if (!inside(x, y, { left: 0, top: 0, right: innerWidth, bottom: innerHeight })) return false;
       if (getComputedStyle(node).visibility !== "visible") return false;
       for (let up = node.parentElement; up !== null; up = up.parentElement) {
         const style = getComputedStyle(up);
         if (style.visibility === "hidden") return false;
         if (style.overflowX !== "visible" || style.overflowY !== "visible") {
           if (!inside(x, y, up.getBoundingClientRect())) return false;
         }
       }
       return true;
     };
     for (let index = 0; index < found.snapshotLength; index += 1) {
       const node = found.snapshotItem(index);
       const box = node.getBoundingClientRect();
       if (box.width === 0 || box.height === 0) continue;
       const [x, y] = [box.left + box.width / 2, box.top + box.height / 2];
       if (!shown(node, x, y)) continue;
       const hit = document.elementFromPoint(x, y);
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
const TOPIC = "//li[@data-reference='refs/heads/topic']/button[contains(@class,'reference__name')]";
// Every control a pointer can take.
const CONTROLS = "//*[self::button or self::input or self::select or self::textarea or self::a[@href] or @role='tab' or @role='button']";

runWindowTest("layout_at_1280.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the first commit", rowXpath("Start"));

  // A pull changes a remote: Undo is off and its note says why. (A local
  // change keeps the pull's own fetch from moving main first.)
  writeFiles(repository, { "scratch.txt": "a note\n" });
  await driver.click(await button(driver, "Pull", TITLE_BAR));
  await confirmReview(driver, "Pull", "Pull");
  await element(driver, "the undo note", "//span[contains(@class,'undo-controls__note')]");
  const everywhere = await covered(driver, CONTROLS);
  check(everywhere.length === 0, `controls lie under others: ${everywhere.join("; ")}`);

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
  const selected = await covered(driver, CONTROLS);
  check(selected.length === 0, `with a commit selected, controls lie under others: ${selected.join("; ")}`);

  // A rebase started here stops on a conflict: from the moment it appears,
  // the banner has one height, before and after its plan comes.
  git(repository, ["switch", "-q", "-c", "topic"]);
  writeFiles(repository, { "atlas.txt": "first\nthe incoming line\nlast\n" });
  git(repository, ["commit", "-q", "-am", "Theirs"]);
  git(repository, ["switch", "-q", "main"]);
  writeFiles(repository, { "atlas.txt": "first\nour own line\nlast\n" });
  git(repository, ["commit", "-q", "-am", "Ours"]);
  // The window has seen the last of these moves: main checked out at Ours.
  await element(driver, "Ours in the history", rowXpath("Ours"));
  await element(driver, "main checked out in the sidebar", "//li[contains(@class,'reference--current') and @data-reference='refs/heads/main']");
  await element(driver, "topic in the sidebar", TOPIC);
  await driver.execute(
    `window.bannerHeights = [];
     const record = () => {
       const banner = document.querySelector(".recovery-banner");
       if (banner === null) return;
       const height = banner.getBoundingClientRect().height;
       if (window.bannerHeights.at(-1) !== height) window.bannerHeights.push(height);
     };
     new MutationObserver(record).observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });`,
    [],
  );
  await openMenu(driver, "topic in the sidebar", TOPIC);
  await chooseMenuItem(driver, "Rebase main onto topic…");
  await confirmReview(driver, "Rebase main onto topic", "Rebase");
  await element(driver, "the banner's conflicted path", `${BANNER}//ul[@aria-label='Conflicted paths']//button[normalize-space(.)='atlas.txt']`);
  await new Promise((resolve) => setTimeout(resolve, 2000));
  const heights = await driver.execute("return window.bannerHeights;", []);
  check(heights.length === 1, `the banner took the heights ${heights.join(" px, ")} px`);

  // The console open: the conflict view keeps its height, nothing covers its choices or Commit.
  // (The pull opened the console; a click on Console would close it.)
  if ((await driver.findAll("section[aria-label='Console']")).length === 0) await openConsole(driver);
  await element(driver, "the console", CONSOLE);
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
  const stopped = await covered(driver, CONTROLS);
  check(stopped.length === 0, `with the rebase stopped and the console open, controls lie under others: ${stopped.join("; ")}`);
  await clickOnTop(driver, "Use theirs", `${view}//span[@aria-label='Resolve the whole file']//button[starts-with(normalize-space(.),'Use theirs')]`);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("at 1280x800 every control took a click at its centre and the columns kept their room: passed");
});
