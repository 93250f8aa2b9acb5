// The window in little room, on a history whose rows in view put commits on
// 24 lanes: at 1024×700 with a commit selected the history toolbar's Reload,
// Undo and Redo lie inside the history list, never over the review pane, and
// each takes a click at its centre; at 1280×800 and beside the widest sidebar
// at 1024×700 every two lanes with a place of their own lie at least 6 px
// apart, the lanes the column has no room for drawn in the band and counted.
//
//   node room_at_1024.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { execFileSync } from "node:child_process";
import { waitFor } from "./harness.mjs";
import { LANE_POSITIONS, MIN_LANE_GAP, laneSpacing } from "./lane_positions.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { PATIENCE, check, createRepository, element, git, openAtStart } from "./working_tree_fixture.mjs";
import { rowXpath } from "./actions_fixture.mjs";

const CHANNELS = 24;
const ROUNDS = 3;
const SELECTED = "Channel 5 sounding 2";

// Every channel branches from the first commit and gets a commit a minute,
// in turn, so that the rows in view hold commits of every channel.
function soundings(repository) {
  const tree = git(repository, ["rev-parse", "HEAD^{tree}"]).trim();
  const tips = Array(CHANNELS).fill(git(repository, ["rev-parse", "HEAD"]).trim());
  for (let round = 0; round < ROUNDS; round += 1) {
    for (let channel = 0; channel < CHANNELS; channel += 1) {
      const date = new Date(Date.UTC(2024, 1, 1, 0, round * CHANNELS + channel)).toISOString();
      tips[channel] = execFileSync(
        "git",
        ["-C", repository, "commit-tree", tree, "-p", tips[channel], "-m", `Channel ${channel} sounding ${round}`],
        { encoding: "utf8", env: { ...process.env, GIT_AUTHOR_DATE: date, GIT_COMMITTER_DATE: date } },
      ).trim();
    }
  }
  tips.forEach((tip, channel) => git(repository, ["branch", `channel-${channel}`, tip]));
}

const setup = {
  screen: "1280x800",
  prepare: (home) => {
    const repository = createRepository(home, "delta", { "delta.txt": "start\n" });
    soundings(repository);
    openAtStart(home, repository);
  },
};

async function resizeWindow(driver, width, height) {
  await driver.request("POST", driver.session("/window/rect"), { width, height });
  await waitFor(`the window at ${width} × ${height}`, async () =>
    (await driver.execute("return [innerWidth, innerHeight]")).join() === `${width},${height}` ? true : undefined, PATIENCE);
  await driver.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));", []);
}

// Where the toolbar's buttons lie against the history list, and what a
// pointer at the centre of each meets.
const TOOLBAR = `
  const history = document.querySelector(".history").getBoundingClientRect();
  return ["Reload", "Undo", "Redo"].map((name) => {
    const button = [...document.querySelectorAll(".history__toolbar button")].find((each) => each.textContent.trim() === name);
    if (button === undefined) return name + " is missing";
    const box = button.getBoundingClientRect();
    const inside = box.left >= history.left - 0.5 && box.right <= history.right + 0.5 && box.right <= innerWidth && box.bottom <= innerHeight;
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    const reached = hit !== null && (hit === button || button.contains(hit));
    if (inside && reached) return null;
    return name + " lies at " + Math.round(box.left) + "–" + Math.round(box.right) + " beside the list at " + Math.round(history.left) + "–" +
      Math.round(history.right) + (reached ? "" : ", under " + (hit === null ? "nothing" : hit.outerHTML.slice(0, 80)));
  }).filter((fault) => fault !== null).concat((() => {
    // Reload, Undo and Redo go to another line together, never one by one.
    const tops = [...document.querySelectorAll(".history__toolbar > .button, .undo-controls > .button")].map((each) => Math.round(each.getBoundingClientRect().top));
    return new Set(tops).size === 1 ? [] : ["Reload, Undo and Redo lie on different lines (" + tops.join(", ") + ")"];
  })());`;

// The lanes in view once the page has drawn its layout twice over.
const lanes = (driver) =>
  driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     requestAnimationFrame(() => requestAnimationFrame(() => done((() => { ${LANE_POSITIONS} })())));`,
    [],
  );

function checkLanes(where, view) {
  const spacing = laneSpacing(view);
  for (const fault of spacing.faults) check(false, `${where} ${fault}`);
  check(spacing.places.length >= 5, `${where} only lanes ${spacing.places.map(([lane]) => lane)} hold commits in view`);
  check(spacing.closest >= MIN_LANE_GAP, `${where} two lanes with commits are drawn ${spacing.closest.toFixed(1)} px apart`);
  return spacing;
}

runWindowTest("room_at_1024.mjs", setup, async ({ driver, screenshotPath }) => {
  await driver.click(await element(driver, "the selected commit", rowXpath(SELECTED)));
  await element(driver, "the commit's review", "//section[contains(@class,'review')]");
  await element(driver, "the selected row", "//div[contains(@class,'graph-row') and contains(@class,'is-selected')]");
  const wide = checkLanes("at 1280 × 800", await lanes(driver));

  await resizeWindow(driver, 1024, 700);
  const toolbar = await driver.execute(TOOLBAR, []);
  check(toolbar.length === 0, `at 1024 × 700 the history toolbar is out of reach: ${toolbar.join("; ")}`);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  // The widest sidebar leaves the graph its narrowest column.
  await driver.execute("window.__replaced = true; localStorage.setItem('quorvanta.size:sidebar', '520'); location.reload();", []);
  await waitFor("the page read again", async () => ((await driver.execute("return window.__replaced === true")) ? undefined : true), PATIENCE);
  await driver.click(await element(driver, "the selected commit", rowXpath(SELECTED)));
  await element(driver, "the selected row", "//div[contains(@class,'graph-row') and contains(@class,'is-selected')]");
  const view = await waitFor("the rows beside the widest sidebar", async () => {
    const now = await lanes(driver);
    return now.dots.length >= 10 ? now : undefined;
  }, PATIENCE);
  const narrow = checkLanes("beside the widest sidebar", view);
  check(narrow.band !== null && /^\d+ thin$/.test(view.marker ?? ""), `beside the widest sidebar no lane with a commit joined the band (${view.marker})`);
  const after = await driver.execute(TOOLBAR, []);
  check(after.length === 0, `beside the widest sidebar the history toolbar is out of reach: ${after.join("; ")}`);
  console.log(
    `at 1024x700 the toolbar stayed in the list; lanes ${wide.closest.toFixed(1)} px apart at 1280x800 and ` +
      `${narrow.closest.toFixed(1)} px apart in a ${narrow.column} px column (${view.marker}): passed`,
  );
});
