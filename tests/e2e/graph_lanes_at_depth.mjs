// The graph column deep in a history with many open lanes, in the real
// window: 160 long-lived branches whose lines run from the top of the list to
// its bottom, now and then with a commit of their own among the trunk's,
// beside a trunk with a topic merged every ten commits. At three
// depths (reached through tags in the sidebar) every commit in view has its
// own lane's place, the same for every commit of that lane and at least 6 px
// from any other lane with a commit in view, inside the graph column, whose
// width stays the default; the marker counts the lanes drawn thin. In a
// history view too narrow for that width the graph column gives way and the
// Author, Date and Commit headings stay inside the view. The line counts
// can be hidden and shown again from their heading.
//
//   node graph_lanes_at_depth.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { execFileSync } from "node:child_process";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { LANE_POSITIONS as DOTS, laneSpacing } from "./lane_positions.mjs";
import { PATIENCE, check, createRepository, element, git, openAtStart } from "./working_tree_fixture.mjs";

const LONG_BRANCHES = 160;
const TRUNK = 3000;
const TOPIC_EVERY = 10;
const DEPTHS = [400, 1500, 2800]; // trunk commits below the top
const DEFAULT_GRAPH_WIDTH = 180;

function addManyLanes(repository) {
  const root = git(repository, ["rev-parse", "HEAD"]).trim();
  const chunks = [];
  let mark = 0;
  const commit = (ref, subject, time, parents) => {
    mark += 1;
    chunks.push(`commit ${ref}\nmark :${mark}\n`);
    chunks.push(`author Ada Lovelace <ada@example.com> ${time} +0000\n`);
    chunks.push(`committer Ada Lovelace <ada@example.com> ${time} +0000\n`);
    chunks.push(`data ${Buffer.byteLength(subject)}\n${subject}\n`);
    chunks.push(`from ${parents[0]}\n`);
    for (const parent of parents.slice(1)) chunks.push(`merge ${parent}\n`);
    chunks.push("\n");
    return `:${mark}`;
  };
  const start = 1_700_000_000;
  // The old end of every long-lived branch, below the whole trunk.
  const tips = Array.from({ length: LONG_BRANCHES }, (_, index) =>
    commit(`refs/heads/long/${index}`, `Long ${index} begins`, start + index, [root]),
  );
  let time = start + 10_000;
  let trunk = root;
  for (let index = 0; index < TRUNK; index += 1) {
    time += 60;
    if (index % TOPIC_EVERY === 5) {
      const first = commit(`refs/heads/topic/${index}`, `Topic ${index} part 1`, time, [trunk]);
      time += 60;
      const second = commit(`refs/heads/topic/${index}`, `Topic ${index} part 2`, time, [first]);
      time += 60;
      trunk = commit("refs/heads/main", `Merge topic ${index}`, time, [trunk, second]);
      chunks.push(`reset refs/heads/topic/${index}\nfrom 0000000000000000000000000000000000000000\n\n`);
    } else if (index % 3 === 0) {
      const branch = (index * 13) % LONG_BRANCHES;
      tips[branch] = commit(`refs/heads/long/${branch}`, `Long ${branch} at ${index}`, time, [tips[branch]]);
    } else {
      trunk = commit("refs/heads/main", `Trunk ${index}`, time, [trunk]);
    }
    const depth = TRUNK - 1 - index;
    if (DEPTHS.includes(depth)) chunks.push(`reset refs/tags/depth-${depth}\nfrom ${trunk}\n\n`);
  }
  // The new end of every long-lived branch, above the whole trunk.
  for (let index = 0; index < LONG_BRANCHES; index += 1) {
    time += 60;
    commit(`refs/heads/long/${index}`, `Long ${index} ends`, time, [tips[index]]);
  }
  execFileSync("git", ["-C", repository, "fast-import", "--quiet", "--force"], { input: chunks.join("") });
  git(repository, ["reset", "-q", "--hard", "main"]);
}

function checkHeadings(depth, view) {
  for (const heading of ["author", "date", "id"]) {
    check(view[heading] <= view.right + 0.5, `at depth ${depth} the ${heading} heading ends at ${view[heading]}, past ${view.right}`);
  }
}

function checkLanes(depth, view, columnWidth) {
  check(view.dots.length >= 10, `at depth ${depth} only ${view.dots.length} rows are in view`);
  const spacing = laneSpacing(view);
  check(spacing.column === columnWidth, `at depth ${depth} the graph column is ${spacing.column} px wide`);
  for (const fault of spacing.faults) check(false, `at depth ${depth} ${fault}`);
  check(spacing.closest >= 6, `at depth ${depth} two lanes with commits are drawn ${spacing.closest} px apart`);
  const places = spacing.places;
  check(places.length >= 5, `at depth ${depth} only lanes ${places.map(([lane]) => lane)} hold commits in view`);
  check(Math.max(...places.map(([lane]) => lane)) >= LONG_BRANCHES, `at depth ${depth} no commit sits beyond the long-lived lanes`);
  const thin = Number(/^(\d+) thin$/.exec(view.marker ?? "")?.[1] ?? 0);
  check(thin >= LONG_BRANCHES - 10, `at depth ${depth} the marker reads ${JSON.stringify(view.marker)}`);
  checkHeadings(depth, view);
  return places.length;
}

let repository;
const start = {
  prepare: (home) => {
    repository = createRepository(home, "lanes", { "readme.txt": "lanes\n" });
    addManyLanes(repository);
    openAtStart(home, repository);
  },
};

runWindowTest("graph_lanes_at_depth.mjs", start, async ({ driver, screenshotPath }) => {
  const firstRow = "//div[contains(@class,'graph-row') and @data-commit]";
  await element(driver, "the first history row", firstRow);
  // A wide sidebar leaves the history view too narrow for the default graph
  // width: the graph gives way, the other columns stay.
  await driver.execute(
    "window.__replaced = true; localStorage.setItem('quorvanta.size:sidebar', '520'); location.reload();",
  );
  await waitFor("the first history row beside a wide sidebar", () =>
    driver.execute("return !window.__replaced && document.querySelector('.graph-row[data-commit]') ? true : undefined"),
  PATIENCE);
  const narrow = await waitFor("the lanes beside a wide sidebar", async () => {
    const now = await driver.execute(DOTS).catch(() => undefined);
    return now?.dots.length ? now : undefined;
  }, PATIENCE);
  check(narrow.dots[0].column < DEFAULT_GRAPH_WIDTH, `the narrow view's graph column is ${narrow.dots[0].column} px wide`);
  checkHeadings(0, narrow);

  // Narrower side panes leave room for the default width.
  await driver.execute(
    "window.__replaced = true; localStorage.setItem('quorvanta.size:sidebar', '200'); localStorage.setItem('quorvanta.size:review', '320'); location.reload();",
  );
  await waitFor("the first history row after the reload", () =>
    driver.execute("return !window.__replaced && document.querySelector('.graph-row[data-commit]') ? true : undefined"),
  PATIENCE);
  const report = [];
  for (const depth of DEPTHS) {
    const tagged = git(repository, ["rev-parse", `depth-${depth}`]).trim();
    const clickTag = async () =>
      driver.click(
        await element(driver, `the tag depth-${depth}`, `//button[@class='reference__name'][.//span[.='depth-${depth}']]`),
      );
    await clickTag();
    // A click that lands while the page is still taking in its first answers
    // after the reload is lost: click again every few seconds.
    let rounds = 0;
    const view = await waitFor(`the commit of depth-${depth} selected in view`, async () => {
      const now = await driver.execute(DOTS);
      if (now.selected === tagged && now.dots.some((dot) => dot.commit === tagged)) return now;
      if (++rounds % 50 === 0) await clickTag();
      return undefined;
    }, PATIENCE);
    report.push(`${depth}: ${checkLanes(depth, view, DEFAULT_GRAPH_WIDTH)} lanes with commits, ${view.marker}`);
  }

  // The line counts: shown in every row, hidden and shown again from the heading.
  const counted = () => driver.execute("return document.querySelectorAll('.graph-row[data-commit] .graph-row__added').length");
  const rowCount = await driver.execute("return document.querySelectorAll('.graph-row[data-commit]').length");
  check((await counted()) === rowCount, "not every row shows its line counts");
  const firstCounts = await driver.execute("return document.querySelector('.graph-row[data-commit] .graph-row__lines').textContent");
  check(/^\+\d+ \u2212\d+$/.test(firstCounts), `a row's line counts read ${JSON.stringify(firstCounts)}`);
  await driver.click(await element(driver, "the line-count heading", "//button[@title='Hide the line counts']"));
  await waitFor("the line counts hidden", async () => ((await counted()) === 0 ? true : undefined));
  await driver.click(await element(driver, "the hidden line counts' heading", "//button[@title='Show the line counts']"));
  await waitFor("the line counts shown again", async () => ((await counted()) > 0 ? true : undefined));

  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log(`lanes at depth (${report.join("; ")}): passed`);
});
