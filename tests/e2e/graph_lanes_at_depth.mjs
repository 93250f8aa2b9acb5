// The graph column deep in a history shaped like a large real project (about
// 120 topic branches open at once, their commits interleaved by date), in the
// real window with its panes at their default widths. At the tags nearest
// rows 5,000, 20,000, 30,000 and 60,000 (reached through the sidebar, which
// selects the tag's commit) every commit in view has its dot wholly inside
// the graph column's visible box, at its own lane's place, the same for every
// commit of that lane and at least 6 px from any other lane with a commit in
// view (or in the band, with the lanes the column has no room for); the
// lanes without a commit in view are counted in the heading, and the count is
// read whole. Each depth is measured at 1280 × 800 and at
// 1600 × 1000, with the review pane as a selected commit opens it and as wide
// as it is with nothing selected. In a history view too narrow for the
// graph's width the Author, Date and Commit headings stay inside the view,
// and the lanes keep their distance.
// The line counts can be hidden and shown again from their heading.
//
//   node graph_lanes_at_depth.mjs <quorvanta executable> <real-shaped fixture>
//        [--depths=5000,20000] [--columns] [screenshot.png]
//
// --depths measures those depths only (each CTest entry takes one, so that
// no window stays open long); --columns checks the line counts and the
// narrow history view as well.
//
// The fixture is made once by bench/fixtures/real_shaped.mjs (CTest runs that
// as the test's set-up). Exits 77 (CTest's skip code) when Xvfb or
// WebKitWebDriver is not installed.

import { execFileSync } from "node:child_process";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { LANE_POSITIONS as DOTS, MIN_LANE_GAP, laneSpacing } from "./lane_positions.mjs";
import { PATIENCE, check, element, openAtStart } from "./working_tree_fixture.mjs";

const ALL_DEPTHS = [5_000, 20_000, 30_000, 60_000];
const DEFAULT_GRAPH_WIDTH = 180;
const flags = process.argv.slice(2).filter((argument) => argument.startsWith("--"));
const [executable, fixture, ...shots] = process.argv.slice(2).filter((argument) => !argument.startsWith("--"));
process.argv.splice(2, process.argv.length - 2, ...[executable, ...shots].filter(Boolean));
const depthsFlag = flags.find((flag) => flag.startsWith("--depths="));
const DEPTHS = depthsFlag ? depthsFlag.slice("--depths=".length).split(",").map(Number) : ALL_DEPTHS;
const CHECK_COLUMNS = !depthsFlag || flags.includes("--columns");

const git = (args) =>
  execFileSync("git", ["-C", fixture, ...args], { encoding: "utf8", maxBuffer: 1 << 30, env: { PATH: process.env.PATH } });

// The tag whose commit lies nearest each depth of the date-ordered listing of
// every branch, remote branch, tag and HEAD.
function tagsNear(depths) {
  const rows = git(["rev-list", "--date-order", "--branches", "--remotes", "--tags", "HEAD"]).trim().split("\n");
  const order = new Map(rows.map((id, row) => [id, row]));
  const tags = git(["for-each-ref", "--format=%(refname:short) %(objectname) %(*objectname)", "refs/tags"])
    .trim()
    .split("\n")
    .map((line) => {
      const [name, object, peeled] = line.split(" ");
      return { name, commit: peeled || object, row: order.get(peeled || object) };
    });
  return depths.map((depth) =>
    tags.reduce((best, tag) => (Math.abs(tag.row - depth) < Math.abs(best.row - depth) ? tag : best)),
  );
}

function checkHeadings(where, view) {
  for (const heading of ["author", "date", "id"]) {
    check(view[heading] <= view.right + 0.5, `${where} the ${heading} heading ends at ${view[heading]}, past ${view.right}`);
  }
}

function checkLanes(where, view) {
  check(view.dots.length >= 10, `${where} only ${view.dots.length} rows are in view`);
  const spacing = laneSpacing(view);
  for (const fault of spacing.faults) check(false, `${where} ${fault}`);
  check(spacing.column <= DEFAULT_GRAPH_WIDTH, `${where} the graph column is ${spacing.column} px wide`);
  check(spacing.closest >= MIN_LANE_GAP, `${where} two lanes with commits are drawn ${spacing.closest} px apart`);
  check(spacing.places.length >= 5, `${where} only lanes ${spacing.places.map(([lane]) => lane)} hold commits in view`);
  const passing = Number(/^(\d+) thin$/.exec(view.marker ?? "")?.[1] ?? 0);
  check(passing >= 50, `${where} the band's marker reads ${JSON.stringify(view.marker)}`);
  check(view.markerCut <= 0.5, `${where} the heading cuts ${view.markerCut} px off the band's marker ${JSON.stringify(view.marker)}`);
  checkHeadings(where, view);
  return `${view.dots.length} commits on ${spacing.places.length} lanes ${spacing.closest.toFixed(1)} px apart or more in a column of ${spacing.column} px, ${view.marker}`;
}

async function resizeWindow(driver, width, height) {
  await driver.request("POST", driver.session("/window/rect"), { width, height });
  await waitFor(`the window at ${width} × ${height}`, async () =>
    (await driver.execute("return [innerWidth, innerHeight]")).join() === `${width},${height}` ? true : undefined, PATIENCE);
}

// The window at `width` × `height` with the review pane `review` px wide,
// measured once the page has drawn that layout twice over.
async function measureAt(driver, width, height, review) {
  await resizeWindow(driver, width, height);
  // The review pane's separator moves by 16 px a key press.
  const pane = "document.querySelector('.workspace').lastElementChild";
  const steps = Math.round(((await driver.execute(`return ${pane}.getBoundingClientRect().width`)) - review) / 16);
  await driver.execute(
    `const separator = document.querySelector("[role='separator'][aria-label='Review pane width']");
     for (let step = 0; step < Math.abs(arguments[0]); step += 1) {
       separator.dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0] > 0 ? "ArrowRight" : "ArrowLeft", bubbles: true }));
     }`,
    [steps],
  );
  return driver.executeAsync(
    `const done = arguments[arguments.length - 1];
     let stable = 0;
     const frame = () => {
       const pane = ${pane}.getBoundingClientRect().width;
       const row = document.querySelector('.graph-row[data-commit] .graph-row__graph');
       const heading = document.querySelector('.history__graph');
       const drawn = row !== null && Math.abs(row.getBoundingClientRect().width - heading.getBoundingClientRect().width) < 0.5;
       stable = Math.abs(pane - arguments[0]) < 0.5 && drawn ? stable + 1 : 0;
       if (stable === 2) done((() => { ${DOTS} })());
       else requestAnimationFrame(frame);
     };
     requestAnimationFrame(frame);`,
    [review],
  );
}

// Review pane widths: as a selected commit opens it, and as it is with nothing selected.
const SELECTED_REVIEW = 440;
const EMPTY_REVIEW = 280;
const LAYOUTS = [
  [1280, 800, SELECTED_REVIEW],
  [1280, 800, EMPTY_REVIEW],
  [1600, 1000, SELECTED_REVIEW],
  [1600, 1000, EMPTY_REVIEW],
];

const start = { screen: "1600x1000", prepare: (home) => openAtStart(home, fixture) };

runWindowTest("graph_lanes_at_depth.mjs", start, async ({ driver, screenshotPath }) => {
  check(fixture, "usage: node graph_lanes_at_depth.mjs <quorvanta executable> <real-shaped fixture> [--depths=…] [--columns] [screenshot.png]");
  check(DEPTHS.every((depth) => Number.isInteger(depth) && depth > 0), `unreadable depths ${depthsFlag}`);
  await element(driver, "the first history row", "//div[contains(@class,'graph-row') and @data-commit]");
  await resizeWindow(driver, 1280, 800);
  const report = [];
  for (const tag of tagsNear(DEPTHS)) {
    const clickTag = async () =>
      driver.click(
        await element(driver, `the tag ${tag.name}`, `//button[@class='reference__name'][.//span[.='${tag.name}']]`),
      );
    await clickTag();
    // A click that lands while the page is still taking in its first answers
    // is lost: click again every few seconds.
    let rounds = 0;
    await waitFor(`the commit of ${tag.name} selected in view`, async () => {
      const now = await driver.execute(DOTS);
      if (now.selected === tag.commit && now.dots.some((dot) => dot.commit === tag.commit)) return now;
      if (++rounds % 50 === 0) await clickTag();
      return undefined;
    }, PATIENCE * 2);
    for (const [width, height, review] of LAYOUTS) {
      const where = `at row ${tag.row} (${tag.name}), ${width} × ${height}, review pane ${review} px,`;
      report.push(`${tag.row} ${width}×${height}/${review}: ${checkLanes(where, await measureAt(driver, width, height, review))}`);
    }
  }
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  if (!CHECK_COLUMNS) {
    console.log(`lanes at depth (${report.join("; ")}): passed`);
    return;
  }
  await measureAt(driver, 1280, 800, SELECTED_REVIEW);

  // The line counts: shown in every row, hidden and shown again from the heading.
  const counted = () => driver.execute("return document.querySelectorAll('.graph-row[data-commit] .graph-row__added').length");
  const rowCount = await driver.execute("return document.querySelectorAll('.graph-row[data-commit]').length");
  check((await counted()) === rowCount, "not every row shows its line counts");
  await driver.click(await element(driver, "the line-count heading", "//button[@title='Hide the line counts']"));
  await waitFor("the line counts hidden", async () => ((await counted()) === 0 ? true : undefined));
  await driver.click(await element(driver, "the hidden line counts' heading", "//button[@title='Show the line counts']"));
  await waitFor("the line counts shown again", async () => ((await counted()) > 0 ? true : undefined));

  // A wide sidebar leaves the history view too narrow for the graph: the
  // other columns keep their place.
  await driver.execute(
    "window.__replaced = true; localStorage.setItem('quorvanta.size:sidebar', '560'); location.reload();",
  );
  const narrow = await waitFor("the lanes beside a wide sidebar", async () => {
    const now = await driver.execute(`return window.__replaced ? null : (() => { ${DOTS} })()`).catch(() => null);
    return now?.dots.length ? now : undefined;
  }, PATIENCE);
  checkHeadings("beside a wide sidebar", narrow);
  const crowded = laneSpacing(narrow);
  for (const fault of crowded.faults) check(false, `beside a wide sidebar ${fault}`);
  check(crowded.closest >= MIN_LANE_GAP, `beside a wide sidebar two lanes with commits are drawn ${crowded.closest} px apart`);
  console.log(`lanes at depth (${report.join("; ")}): passed`);
});
