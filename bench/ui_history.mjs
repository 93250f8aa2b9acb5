// Measures the history view in the real window (WebKitWebDriver under Xvfb,
// panes as the window opens them): a cold jump to a tag about 30,000 rows
// deep (nothing read near it before), then one anchored page's native time
// there (until its answer arrives); staging a line at depth 10,000 (same
// rows and selection, no history query); while 30,000 rows are scrolled
// through from the top, the longest frame after each arriving page
// (BENCH_FRAMES=0 skips this pass); then, without the frame recorder, the
// memory of the web process and the whole tree over 30,000 rows and after a
// Reload (BENCH_MEMORY=0 skips it).
//
//   node bench/ui_history.mjs <quorvanta executable> [fixture directory]
//
// SCREENSHOT=<file.png> also saves the window with a merge commit near the
// top selected (the README's picture), before anything is measured.
//
// The fixture (default build/bench-fixtures/ui_merge_heavy) is made once by
// bench/ui_history_fixture.mjs. Prints one line per figure.

import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { missingPrograms, waitFor } from "../tests/e2e/harness.mjs";
import { launch } from "../tests/e2e/webdriver.mjs";
import { openAtStart } from "../tests/e2e/working_tree_fixture.mjs";
import {
  describeMapping,
  describeMemory,
  jumpToTag,
  quorvantaPid,
  rowsAndTags,
  runMeasurement,
  tagNear,
  timeCommand,
  webMemoryByMapping,
  windowMemory,
} from "./ui_window.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const [executable, fixtureArgument] = process.argv.slice(2);
const fixture = resolve(fixtureArgument ?? join(here, "..", "build", "bench-fixtures", "ui_merge_heavy"));
const SCROLL_ROWS = 30_000;
const JUMP_DEPTH = 30_000;
const STAGE_DEPTH = 10_000;
const PATIENCE = 3000; // attempts 100 ms apart

const git = (args) =>
  execFileSync("git", ["-C", fixture, ...args], { encoding: "utf8", maxBuffer: 1 << 30 });

const RECORD = `
  const handler = window.webkit.messageHandlers.quorvanta;
  if (!window.__sent) {
    window.__sent = [];
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (message) => { window.__sent.push(message.name); return post(message); };
  }
  window.__sent.length = 0;`;

// The animation frames since the last call: [time, ms since the frame before].
const FRAMES = `
  if (!window.__frames) {
    window.__frames = { last: performance.now(), gaps: [] };
    const tick = (now) => {
      if (window.__frames.stopped) return;
      window.__frames.gaps.push([now, now - window.__frames.last]);
      window.__frames.last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }
  const gaps = window.__frames.gaps;
  window.__frames.gaps = [];
  return gaps;`;

const SHOWN = `
  const scroller = document.querySelector('.history__scroller');
  const box = scroller.getBoundingClientRect();
  const rows = [...document.querySelectorAll('.graph-row[data-commit]')]
    .filter((row) => { const r = row.getBoundingClientRect(); return r.top >= box.top && r.bottom <= box.bottom; })
    .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top);
  return {
    scrollTop: scroller.scrollTop,
    ids: rows.map((row) => row.dataset.commit),
    selected: document.querySelector('.graph-row.is-selected')?.dataset.commit ?? null,
    rows: Number(rows.at(-1)?.getAttribute('aria-rowindex') ?? 0),
  };`;

const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

// Reads the history again from the top and waits for its first page.
async function reloadHistory(driver) {
  await waitFor("the history list", () =>
    driver.execute("const list = document.querySelector('.history__scroller'); if (list) list.scrollTop = 0; return list ? true : undefined"), PATIENCE);
  await driver.execute(`document.querySelector('.history__toolbar button[title^="Read the history again"]').click()`);
  await waitFor("the first page again", async () => ((await driver.execute(SHOWN)).rows < 100 ? true : undefined), PATIENCE);
}

// Notes the time (page clock) at which each history page's answer arrives.
const ARRIVALS = `
  if (!window.__arrivals) {
    window.__arrivals = [];
    const receive = window.__quorvantaReceiveAnswer;
    window.__quorvantaReceiveAnswer = (call, ok, text) => {
      if (typeof text === 'string' && text.includes('"commits"')) window.__arrivals.push(performance.now());
      return receive(call, ok, text);
    };
  }
  const arrivals = window.__arrivals;
  window.__arrivals = [];
  return arrivals;`;

// Scrolls SCROLL_ROWS rows from the top, 2,400 px at a time: the seconds it
// took, the peak memory, and with `recordFrames` for each history page that
// arrived the longest gap between animation frames in the second after it
// (the recorder's frames keep WebKit drawing at every refresh, which holds
// more memory: memory is read on a pass without it).
async function scrollFromTop(driver, pid, recordFrames) {
  await reloadHistory(driver);
  if (recordFrames) await driver.execute(FRAMES);
  await driver.execute(ARRIVALS);
  const peak = { webRss: 0, webPss: 0, treePss: 0 };
  const frames = []; // [end time, gap]
  const arrivals = [];
  const started = Date.now();
  for (;;) {
    const rows = await driver.execute(
      `const scroller = document.querySelector('.history__scroller');
       scroller.scrollTop += 2400;
       return Number([...document.querySelectorAll('.graph-row[data-commit]')].at(-1)?.getAttribute('aria-rowindex') ?? 0);`,
    );
    if (recordFrames) frames.push(...(await driver.execute(FRAMES)));
    arrivals.push(...(await driver.execute(ARRIVALS)));
    const now = windowMemory(pid);
    for (const key of Object.keys(peak)) peak[key] = Math.max(peak[key], now[key]);
    if (rows >= SCROLL_ROWS) break;
    if (Date.now() - started > 20 * 60_000) throw new Error(`only ${rows} rows after 20 minutes`);
    await new Promise((done) => setTimeout(done, 20));
  }
  return { seconds: ((Date.now() - started) / 1000).toFixed(0), peak, frames, arrivals };
}

// Scrolls 30,000 rows without the frame recorder, then reads the history
// again: the memory on the way and after.
async function measureMemory(driver, pid) {
  const memory = await scrollFromTop(driver, pid, false);
  console.log(
    `scrolled ${SCROLL_ROWS} rows in ${memory.seconds} s: peak web process RSS ${memory.peak.webRss.toFixed(0)} MB, ` +
      `PSS ${memory.peak.webPss.toFixed(0)} MB, whole tree PSS ${memory.peak.treePss.toFixed(0)} MB; load average ${loadAverage()}`,
  );
  console.log(`after ${SCROLL_ROWS} rows: ${describeMemory(windowMemory(pid))}`);
  await reloadHistory(driver);
  await new Promise((done) => setTimeout(done, 10_000));
  console.log(`10 s after a Reload: ${describeMemory(windowMemory(pid))}; load average ${loadAverage()}`);
  await new Promise((done) => setTimeout(done, 20_000));
  console.log(`30 s after a Reload: ${describeMemory(windowMemory(pid))}`);
  console.log(`30 s after a Reload, the web process's resident memory by mapping: ${describeMapping(webMemoryByMapping(pid))}`);
}

async function main() {
  if (!executable) {
    console.error("usage: node bench/ui_history.mjs <quorvanta executable> [fixture directory]");
    return 2;
  }
  const missing = missingPrograms(["Xvfb", "WebKitWebDriver"]);
  if (missing) {
    console.error(missing);
    return 1;
  }
  if (!existsSync(join(fixture, ".git"))) {
    execFileSync("node", [join(here, "ui_history_fixture.mjs"), fixture], { stdio: "inherit" });
  }
  const { order, tags } = rowsAndTags(git);
  const deepTag = tagNear(order, tags, JUMP_DEPTH);
  const stageTag = tagNear(order, tags, STAGE_DEPTH);
  console.log(`fixture: ${fixture}, ${order.size} commits, ${tags.length} tags`);

  const { driver, home, stop } = await launch(executable, { prepare: (home) => openAtStart(home, fixture) });
  const changedFile = git(["ls-files"]).split("\n")[0];
  try {
    await waitFor("the first history row", () =>
      driver.execute("return document.querySelector('.graph-row[data-commit]') ? true : undefined"), PATIENCE);
    await waitFor("the tags in the sidebar", () =>
      driver.execute(`return document.querySelectorAll('.reference__name').length > 900 ? true : undefined`), PATIENCE);
    if (process.env.SCREENSHOT) {
      const merge = git(["rev-list", "--merges", "--skip=2", "-n", "1", "HEAD"]).trim();
      await driver.click(await waitFor("a merge row", () => driver.find(`//div[@data-commit='${merge}']`), PATIENCE));
      await waitFor("the merge's changed files", () => driver.find("//*[contains(@class,'file-list')]//li"), PATIENCE);
      await driver.saveScreenshot(resolve(process.env.SCREENSHOT));
    }
    const pid = quorvantaPid(executable, home);
    console.log(`at start: ${describeMemory(windowMemory(pid))}`);

    // The jump, from the top of the list, to a commit nothing has read yet.
    await driver.execute(RECORD);
    const jump = await jumpToTag(driver, deepTag);
    const jumpQueries = (await driver.execute("return window.__sent.slice()")).filter((name) => name.includes("history"));
    console.log(`cold jump to ${deepTag.name} at row ${deepTag.row}: ${jump.toFixed(0)} ms (history queries: ${jumpQueries.join(", ")}); load average ${loadAverage()}`);

    // One anchored page's native time at the jump's depth (through the bridge, no rendering), after the jump.
    const anchoredArgs = { path: fixture, query: "", target: deepTag.commit, limit: 200, generation: 1, pinnedBranches: [] };
    const anchoredTimes = [];
    for (let run = 0; run < 3; run += 1) anchoredTimes.push(await timeCommand(driver, "query_anchored_commit_history", anchoredArgs));
    console.log(`anchored page at row ${deepTag.row} after the jump: ${anchoredTimes.map((t) => Number(t).toFixed(0)).join(", ")} ms`);

    // Staging a line at depth 10,000.
    execFileSync("sh", ["-c", `printf 'one more line\\n' >> "$1"`, "sh", join(fixture, changedFile)]);
    try {
      const stageJump = await jumpToTag(driver, stageTag);
      console.log(`jump to ${stageTag.name} at row ${stageTag.row}: ${stageJump.toFixed(0)} ms`);
      const uncommitted = await waitFor("the uncommitted-changes row", () =>
        driver.find("//div[contains(@class,'uncommitted-row')]"), PATIENCE);
      await driver.click(uncommitted);
      const fileRow = await waitFor("the changed file", () =>
        driver.find(`//li[@data-list='unstaged' and @data-path='${changedFile}']`), PATIENCE);
      await driver.click(fileRow);
      const added = await waitFor("the added line", () =>
        driver.find("//div[contains(@class,'patch-line--addition')][span[@class='patch-line__content' and .='+one more line']]"), PATIENCE);
      const before = await driver.execute(SHOWN);
      await driver.execute(RECORD);
      await driver.click(added);
      await driver.click(await waitFor("Stage line", () => driver.find("//button[normalize-space(.)='Stage line' and not(@disabled)]"), PATIENCE));
      await waitFor("the staged file", () => driver.find(`//li[@data-list='staged' and @data-path='${changedFile}']`), PATIENCE);
      await new Promise((done) => setTimeout(done, 1500));
      const after = await driver.execute(SHOWN);
      const stagingQueries = (await driver.execute("return window.__sent.slice()")).filter((name) => name.includes("history"));
      const sameRows = JSON.stringify(before.ids) === JSON.stringify(after.ids) && before.scrollTop === after.scrollTop;
      console.log(
        `staging at row ${stageTag.row}: same rows ${sameRows}, same selection ${before.selected === after.selected}, history queries ${stagingQueries.length}`,
      );
    } finally {
      git(["reset", "-q", "--", changedFile]);
      git(["checkout", "--", changedFile]);
    }

    // 30,000 rows from the top, every page read cold: the longest frame
    // after each page that arrives. Then the recorder stops, and a second
    // pass and a Reload give the memory.
    if (process.env.BENCH_FRAMES !== "0") {
      const pass = await scrollFromTop(driver, pid, true);
      await driver.execute("window.__frames.stopped = true;");
      const longest = pass.arrivals.map((arrival) =>
        Math.max(0, ...pass.frames.filter(([time]) => time >= arrival && time <= arrival + 1000).map(([, gap]) => gap)),
      ).sort((a, b) => a - b);
      console.log(
        `scrolled ${SCROLL_ROWS} rows in ${pass.seconds} s: ${longest.length} pages arrived; longest frame after a page: ` +
          `median ${(longest[Math.floor(longest.length / 2)] ?? 0).toFixed(0)} ms, 90th percentile ` +
          `${(longest[Math.floor(longest.length * 0.9)] ?? 0).toFixed(0)} ms, worst ${(longest.at(-1) ?? 0).toFixed(0)} ms; ` +
          `load average ${loadAverage()}`,
      );
    }
    if (process.env.BENCH_MEMORY !== "0") await measureMemory(driver, pid);
    return 0;
  } finally {
    try {
      git(["reset", "-q"]);
      git(["checkout", "-q", "--", changedFile]);
    } catch {
      // the fixture is made again when it is broken
    }
    await stop();
  }
}

runMeasurement(main);
