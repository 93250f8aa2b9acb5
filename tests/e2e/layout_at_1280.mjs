// The window at 1280×800 with its default panes, against a local bare
// remote: with the undo note shown every visible control takes a click at
// its centre; with a commit selected the subject column keeps over a third
// of the list, the undo note is read whole and every control still takes its
// click; every row shows at least its subject's first 20 characters, a row
// with four long reference labels and two stashes too (they give way into
// "+N"), also at 1600×1000; when a rebase started here stops on a conflict the banner has
// one height from the moment it appears; with the console open the conflict
// view and a working-tree patch each show at least 10 lines of text, and the
// conflict's choices, Commit and every other control take a click at their
// centre; a changed file's path is drawn in its own order when it begins or
// ends with a character that has no direction (".dotfile"), and a long path
// is cut at its start with its file name in view.
//
//   node layout_at_1280.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { button, check, chooseMenuItem, confirmReview, element, git, openMenu, rowXpath, writeFiles } from "./actions_fixture.mjs";
import { TITLE_BAR, clickOnTop, createRemotePair, pushFromColleague } from "./remote_pair_fixture.mjs";
import { CONSOLE, PATIENCE, openConsole, openWorkingTreeFile } from "./working_tree_fixture.mjs";

let repository;
let other;

const NOTES = Array.from({ length: 40 }, (_, index) => `note ${index}\n`).join("");
const LONG_SUBJECT = "Survey the northern coast and the islands beyond it";
// Four long labels on one commit beside the history.
const LABELS = [
  ["branch", "feature/northern-coast-survey"],
  ["branch", "hotfix/islands-beyond-the-coast"],
  ["tag", "survey-2024-final-release-candidate"],
  ["tag", "v12.3.45-coastline"],
];

const setup = {
  screen: "1600x1000",
  prepare: (home) => {
    ({ repository, other } = createRemotePair(home, "atlas", { "atlas.txt": "first\nthe common line\nlast\n", "notes.txt": NOTES }));
    pushFromColleague(other, "main", "Colleague's map", { "map.txt": "north\n" });
    const survey = git(repository, ["commit-tree", "HEAD^{tree}", "-p", "HEAD", "-m", LONG_SUBJECT]).trim();
    for (const [kind, name] of LABELS) git(repository, kind === "branch" ? ["branch", name, survey] : ["tag", name, survey]);
    // Two stashes made on it: their labels give way too.
    git(repository, ["switch", "-q", "--detach", survey]);
    for (const draft of ["first draft\n", "second draft\n"]) {
      writeFiles(repository, { "atlas.txt": draft });
      git(repository, ["stash", "push", "-q", "-m", "Sounding drafts"]);
    }
    git(repository, ["switch", "-q", "main"]);
  },
};

async function resizeWindow(driver, width, height) {
  await driver.request("POST", driver.session("/window/rect"), { width, height });
  await waitFor(`the window at ${width} × ${height}`, async () =>
    (await driver.execute("return [innerWidth, innerHeight]")).join() === `${width},${height}` ? true : undefined, PATIENCE);
  await driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));", []);
}

// The rows in view whose subject does not show its first 20 characters (or
// all of a shorter one) as a person sees them: each character whole before
// any ellipsis, inside the window and every ancestor that clips it, and not
// under another element (a label drawn over it). WebKit answers the
// characters a line cuts at its ellipsis as boxes at the cut, wherever they
// would lie: the line is measured as it lies without the ellipsis, and the
// characters drawn are those that end before the ellipsis begins.
const SUBJECTS_CUT = `
  const list = document.querySelector(".history__scroller").getBoundingClientRect();
  const measure = document.createElement("canvas").getContext("2d");
  const inside = (x, y, box) => x >= box.left && x < box.right && y >= box.top && y < box.bottom;
  // The window, and every box from the element up that hides what overflows it.
  const clipsOf = (node) => {
    const boxes = [{ left: 0, top: 0, right: innerWidth, bottom: innerHeight }];
    for (let up = node; up !== null; up = up.parentElement) {
      const style = getComputedStyle(up);
      if (style.overflowX !== "visible" || style.overflowY !== "visible") boxes.push(up.getBoundingClientRect());
    }
    return boxes;
  };
  const cut = [];
  for (const row of document.querySelectorAll(".graph-row[data-commit]")) {
    const box = row.getBoundingClientRect();
    if (box.top < list.top || box.bottom > list.bottom) continue;
    const text = row.querySelector(".graph-row__text");
    const subject = text.firstChild;
    const shown = text.getBoundingClientRect();
    measure.font = getComputedStyle(text).font;
    const ellipsis = text.scrollWidth > text.clientWidth ? measure.measureText("\u2026").width : 0;
    const clips = clipsOf(text);
    const wanted = Math.min(20, subject.length);
    text.style.textOverflow = "clip";
    const range = document.createRange();
    const characters = [];
    for (let at = 0; at < wanted; at += 1) {
      range.setStart(subject, at);
      range.setEnd(subject, at + 1);
      characters.push(range.getBoundingClientRect());
    }
    text.style.removeProperty("text-overflow");
    let seen = 0;
    for (const character of characters) {
      const [x, y] = [character.left + character.width / 2, character.top + character.height / 2];
      if (character.right > shown.right - ellipsis + 0.5) break;
      if (!clips.every((clip) => inside(x, y, clip))) break;
      const hit = document.elementFromPoint(x, y);
      if (hit === null || !(hit === text || text.contains(hit))) break;
      seen += 1;
    }
    if (shown.width === 0 || seen < wanted) {
      cut.push(text.textContent + " (" + seen + " characters seen in " + Math.round(shown.width) + " px)");
    }
  }
  return cut;`;

// The subject check itself fails where a person would not see the
// subjects: moved out of sight, or covered by labels.
// (The page's content policy takes no style sheets from a script: the
// probes set the elements' own style.)
const MOVE_SUBJECTS = `
  for (const text of document.querySelectorAll(".graph-row[data-commit] .graph-row__text")) {
    text.classList.add("subjects-moved");
    Object.assign(text.style, { position: "relative", left: "2000px" });
  }`;
const COVER_SUBJECTS = `
  for (const text of document.querySelectorAll(".graph-row[data-commit] .graph-row__text")) {
    const box = text.getBoundingClientRect();
    const label = document.body.appendChild(document.createElement("span"));
    label.className = "subjects-covered";
    Object.assign(label.style, { position: "fixed", left: box.left + "px", top: box.top + "px", width: "60px", height: box.height + "px", background: "#888", zIndex: 10 });
  }`;
const UNDO_PROBES = `
  for (const text of document.querySelectorAll(".subjects-moved")) {
    text.classList.remove("subjects-moved");
    text.style.removeProperty("position");
    text.style.removeProperty("left");
  }
  for (const label of document.querySelectorAll(".subjects-covered")) label.remove();`;

async function checkTheSubjectCheck(driver) {
  for (const [what, probe] of [["moved out of sight", MOVE_SUBJECTS], ["covered by labels", COVER_SUBJECTS]]) {
    await driver.execute(probe, []);
    const cut = await driver.execute(SUBJECTS_CUT, []);
    await driver.execute(UNDO_PROBES, []);
    check(cut.length > 0, `the subject check passes subjects ${what}`);
  }
  const cut = await driver.execute(SUBJECTS_CUT, []);
  check(cut.length === 0, `subjects are cut after the probes were taken away: ${cut.join("; ")}`);
}

// The height of the part of the element for \`xpath\` that is on screen: inside
// the window and inside every ancestor that clips it.
const visibleHeight = (driver, xpath) =>
  driver.execute(
    `const node = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
     if (node === null) return -1;
     const box = node.getBoundingClientRect();
     let [top, bottom] = [Math.max(0, box.top), Math.min(innerHeight, box.bottom)];
     for (let up = node.parentElement; up !== null; up = up.parentElement) {
       const style = getComputedStyle(up);
       if (style.overflowY === "visible" && style.overflowX === "visible") continue;
       const clip = up.getBoundingClientRect();
       [top, bottom] = [Math.max(top, clip.top), Math.min(bottom, clip.bottom)];
     }
     return Math.max(0, bottom - top);`,
    [xpath],
  );

const lineHeight = (driver, selector) =>
  driver.execute(`return parseFloat(getComputedStyle(document.querySelector(arguments[0])).lineHeight);`, [selector]);

// At least 10 lines of `selector`'s text fit in the visible part of `xpath`.
async function checkTenLines(driver, what, xpath, selector) {
  const [visible, line] = [await visibleHeight(driver, xpath), await lineHeight(driver, selector)];
  check(visible >= 10 * line, `${what} shows ${(visible / line).toFixed(1)} lines of text (${visible} px of ${line} px lines)`);
}

async function checkSubjects(driver, where) {
  await element(driver, "the surveyed commit", rowXpath(LONG_SUBJECT));
  // Its stashes drawn beside it, or named in its "+N".
  const stashed = `${rowXpath(LONG_SUBJECT)}//span[@data-stash='stash@{1}' or (contains(@class,'label--more') and contains(@title,'stash@{1}'))]`;
  await element(driver, "the surveyed commit's stashes", stashed);
  const cut = await driver.execute(SUBJECTS_CUT, []);
  check(cut.length === 0, `${where} subjects are cut before 20 characters: ${cut.join("; ")}`);
}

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

// Records the commands the page sends from now on: each with its call number
// (or as answered at once), and whether it was sent after an executing
// command's answer came; `__answered` holds the call numbers answered.
const RECORD_CALLS = `
  window.__calls = [];
  window.__answered = new Set();
  const executed = (call) => { if (call.name.startsWith("execute_")) window.__actionAnswered = true; };
  const handler = window.webkit.messageHandlers.quorvanta;
  const post = handler.postMessage.bind(handler);
  handler.postMessage = (message) => {
    const call = { name: message.name, afterAction: window.__actionAnswered === true, direct: false, id: null };
    window.__calls.push(call);
    return post(message).then((reply) => {
      if (reply !== null && typeof reply === "object" && "quorvantaCall" in reply) {
        call.id = reply.quorvantaCall;
        if (window.__answered.has(call.id)) executed(call);
      } else {
        call.direct = true;
        executed(call);
      }
      return reply;
    });
  };
  const forward = window.__quorvantaReceiveAnswer;
  window.__quorvantaReceiveAnswer = (id, ok, text) => {
    window.__answered.add(id);
    forward(id, ok, text);
    const call = window.__calls.find((each) => each.id === id);
    if (call !== undefined) executed(call);
  };`;

// Paths whose first or last character takes the direction of its
// surroundings, and one too long for its row.
const NEUTRAL_ENDS = [".dotfile", "(x).txt", "-a", "name)"];
const LONG_DIRECTORY = "survey/regions/northern-coast/islands-beyond-the-coast/harbours/outer-harbour/soundings";
const LONG_FILE = "depths.txt";

// Where each character of the row's path (the first argument) is drawn: the
// left edge of its first character and of its last, the left and right edges
// of its file name (the part after the last "/"), the path's box and whether
// its text is wider than the box.
const PATH_LAYOUT = `
  const path = arguments[0];
  const row = [...document.querySelectorAll(".change-lists li.file-row")].find((each) => each.dataset.path === path);
  if (row === undefined) return null;
  const box = row.querySelector(".file-row__path");
  const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
  let text = null;
  while (walker.nextNode()) if (walker.currentNode.data === path) text = walker.currentNode;
  if (text === null) return null;
  const edge = (start, end) => {
    const range = document.createRange();
    range.setStart(text, start);
    range.setEnd(text, end);
    const rects = [...range.getClientRects()];
    return { left: Math.min(...rects.map((rect) => rect.left)), right: Math.max(...rects.map((rect) => rect.right)) };
  };
  const name = path.lastIndexOf("/") + 1;
  const shown = box.getBoundingClientRect();
  // WebKit answers the characters of a line that ends in an ellipsis as empty
  // boxes at the cut, wherever they are drawn: the line is measured as it
  // lies without the ellipsis.
  box.style.textOverflow = "clip";
  const drawn = {
    first: edge(0, 1).left,
    last: edge(path.length - 1, path.length).left,
    name: edge(name, path.length),
    box: { left: shown.left, right: shown.right },
    overflows: box.scrollWidth > box.clientWidth,
  };
  box.style.removeProperty("text-overflow");
  return drawn;`;

async function pathLayout(driver, path) {
  return waitFor(`the row of ${path}`, async () => (await driver.execute(PATH_LAYOUT, [path])) ?? undefined, PATIENCE);
}

const BANNER = "//div[contains(@class,'recovery-banner')]";
const TOPIC = "//li[@data-reference='refs/heads/topic']/button[contains(@class,'reference__name')]";
// Every control a pointer can take.
const CONTROLS = "//*[self::button or self::input or self::select or self::textarea or self::a[@href] or @role='tab' or @role='button']";

runWindowTest("layout_at_1280.mjs", setup, async ({ driver, screenshotPath }) => {
  await resizeWindow(driver, 1280, 800);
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
  const note = await driver.execute(
    `const note = document.querySelector(".undo-controls__note");
     return note === null ? null : { text: note.textContent, width: note.clientWidth, needs: note.scrollWidth };`,
    [],
  );
  check(note !== null && note.width > 0 && note.needs <= note.width + 1, `with a commit selected the undo note is ${JSON.stringify(note)}`);
  const noteCovered = await covered(driver, "//span[contains(@class,'undo-controls__note')]");
  check(noteCovered.length === 0, `the undo note lies under another element: ${noteCovered.join("; ")}`);
  await checkSubjects(driver, "with a commit selected");
  await checkTheSubjectCheck(driver);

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
  await driver.execute(RECORD_CALLS, []);
  await openMenu(driver, "topic in the sidebar", TOPIC);
  await chooseMenuItem(driver, "Rebase main onto topic…");
  await confirmReview(driver, "Rebase main onto topic", "Rebase");
  await element(driver, "the banner's conflicted path", `${BANNER}//ul[@aria-label='Conflicted paths']//button[normalize-space(.)='atlas.txt']`);
  // The banner as it stands once the status read that follows the rebase has been answered and drawn.
  await waitFor("the status read after the rebase", () =>
    driver.execute(
      `return window.__calls.some((call) => call.name === "query_working_tree_status" && call.afterAction && answered(call)) ? true : undefined;
       function answered(call) { return call.direct || window.__answered.has(call.id); }`,
      [],
    ), PATIENCE);
  await driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));", []);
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
  await element(driver, "the conflict's text", `${view}//pre[contains(@class,'conflict-side__text')]`);
  await checkTenLines(driver, "the conflict view", `${view}//div[contains(@class,'conflict-view__blocks')]`, ".conflict-side__text");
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
  await checkSubjects(driver, "with the review pane and the console open");

  // A working-tree patch beside the open console shows ten of its lines.
  writeFiles(repository, { "notes.txt": NOTES.replaceAll("note", "changed note") });
  await openWorkingTreeFile(driver, "unstaged", "notes.txt");
  await element(driver, "the patch's lines", "//section[@aria-label='Working tree']//div[contains(@class,'patch-line')]");
  await checkTenLines(driver, "the working-tree patch", "//section[@aria-label='Working tree']//div[@class='patch']", ".patch-line");

  // New files with awkward names: each path reads left to right, and the long
  // one gives up its start, not its file name.
  mkdirSync(join(repository, LONG_DIRECTORY), { recursive: true });
  writeFiles(repository, Object.fromEntries([...NEUTRAL_ENDS, `${LONG_DIRECTORY}/${LONG_FILE}`].map((path) => [path, "new\n"])));
  for (const path of NEUTRAL_ENDS) {
    const drawn = await pathLayout(driver, path);
    check(drawn.first < drawn.last, `${path} is drawn in another order: ${JSON.stringify(drawn)}`);
  }
  const long = await pathLayout(driver, `${LONG_DIRECTORY}/${LONG_FILE}`);
  check(long.overflows && long.first < long.box.left - 0.5, `the long path is not cut at its start: ${JSON.stringify(long)}`);
  const nameShown = long.name.right > long.name.left && long.name.left >= long.box.left - 0.5 && long.name.right <= long.box.right + 0.5;
  check(nameShown, `the long path's file name is not in view: ${JSON.stringify(long)}`);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  // The labels give way at 1600×1000 too.
  await resizeWindow(driver, 1600, 1000);
  await checkSubjects(driver, "at 1600×1000");
  console.log("at 1280x800 every control took a click at its centre and the columns kept their room: passed");
});
