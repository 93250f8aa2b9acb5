// Measures the history graph and the native process deep in a large history,
// in the real window (WebKitWebDriver under Xvfb): for the tags nearest to
// rows 5,000, 20,000, 30,000 and 60,000, the time of the jump and where the
// commits in view are drawn (lanes with commits, the closest two, the column
// width, the thin-lane marker); then the native process's memory over 20
// jumps to different deep tags. (Idle time: bench/working_tree_window.mjs.)
//
//   [SCREEN=1600x1000] [BENCH_JUMPS=20] node bench/ui_graph_depth.mjs <quorvanta executable> <fixture directory>
//
// The window opens on a screen of SCREEN (default 1280x800) with its panes
// as they open; every jump's target is cold (not read before).
// Fixtures: `node bench/fixtures/real_shaped.mjs <dir>` (a real project's
// shape), `node bench/ui_history_fixture.mjs <dir> 50000` (merge-heavy).

import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { waitFor } from "../tests/e2e/harness.mjs";
import { LANE_POSITIONS, laneSpacing } from "../tests/e2e/lane_positions.mjs";
import { launch } from "../tests/e2e/webdriver.mjs";
import { openAtStart } from "../tests/e2e/working_tree_fixture.mjs";
import { executableAndFixture, jumpToTag, processRss, quorvantaPid, rowsAndTags, runMeasurement, tagNear } from "./ui_window.mjs";

const DEPTHS = [5_000, 20_000, 30_000, 60_000];
const JUMPS = Number(process.env.BENCH_JUMPS ?? 20);
const PATIENCE = 3000;
const SCREEN = process.env.SCREEN ?? "1280x800";

const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

async function main() {
  const { executable, fixture, status } = executableAndFixture("ui_graph_depth.mjs");
  if (status !== undefined) return status;
  const git = (args) => execFileSync("git", ["-C", fixture, ...args], { encoding: "utf8", maxBuffer: 1 << 30 });
  const { order, tags } = rowsAndTags(git);
  console.log(`fixture: ${fixture}, ${order.size} commits, ${tags.length} tags; screen ${SCREEN}; load average ${load()}`);

  const { driver, home, stop } = await launch(executable, { prepare: (home) => openAtStart(home, fixture), screen: SCREEN });
  try {
    // The window as large as the screen, the panes as the window opens them.
    const [width, height] = SCREEN.split("x").map(Number);
    await driver.request("POST", driver.session("/window/rect"), { width, height }).catch((failure) =>
      console.log(`the window keeps its size: ${failure.message}`));
    const firstRow = () =>
      driver.execute("return document.querySelector('.graph-row[data-commit]') ? true : undefined");
    await waitFor("the first history row", firstRow, PATIENCE);
    await waitFor("the tags in the sidebar", () =>
      driver.execute(`return document.querySelectorAll('.reference__name').length > 900 ? true : undefined`), PATIENCE);
    const pid = quorvantaPid(executable, home);
    console.log(`native RSS at start: ${processRss(pid).toFixed(0)} MB`);

    for (const depth of DEPTHS) {
      const tag = tagNear(order, tags, depth);
      if (tag === null || Math.abs(tag.row - depth) > 2000) {
        console.log(`row ${depth}: no tag near it`);
        continue;
      }
      const time = await jumpToTag(driver, tag);
      await new Promise((done) => setTimeout(done, 300));
      const view = await driver.execute(LANE_POSITIONS);
      const spacing = laneSpacing(view);
      console.log(
        `row ${tag.row} (${tag.name}): jump ${time.toFixed(0)} ms; ${view.dots.length} commits in view on ` +
          `${spacing.places.length} lanes (${spacing.places.map(([lane]) => lane).join(" ")}), closest ` +
          `${spacing.closest.toFixed(1)} px, drawing ${spacing.drawing} px in a column of ${spacing.column} px, subject ${view.subject.toFixed(0)} of ${view.list} px, marker "${view.marker}"` +
          (spacing.faults.length ? `; FAULTS: ${spacing.faults.join("; ")}` : ""),
      );
    }

    if (JUMPS === 0) return 0;
    // Jumps to different deep tags: the native process's memory.
    const deep = tags
      .map(([name, commit]) => ({ name, commit, row: order.get(commit) }))
      .filter((tag) => tag.row !== undefined && tag.row > 10_000)
      .sort((a, b) => a.row - b.row);
    const chosen = Array.from({ length: JUMPS }, (_, index) => deep[Math.floor(((index * 7) % JUMPS) * (deep.length / JUMPS))]);
    const times = [];
    for (const [index, tag] of chosen.entries()) {
      times.push(await jumpToTag(driver, tag));
      if (index === 0) console.log(`native RSS after one deep jump (row ${tag.row}): ${processRss(pid).toFixed(0)} MB`);
    }
    times.sort((a, b) => a - b);
    console.log(
      `${JUMPS} jumps to rows ${chosen.map((tag) => tag.row).join(", ")}: median ${times[JUMPS / 2].toFixed(0)} ms, ` +
        `slowest ${times.at(-1).toFixed(0)} ms; native RSS after them ${processRss(pid).toFixed(0)} MB`,
    );

    return 0;
  } finally {
    await stop();
  }
}

runMeasurement(main);
