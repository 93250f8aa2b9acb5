// The window's whole process tree at rest on a large history: the CPU the
// window, its web processes and its Git children use over BENCH_IDLE_SECONDS
// (default 60) with a working-tree diff shown, then with the commit search
// box focused, and which answers the page received meanwhile (the status
// poll every 10 s, nothing more while nothing changed).
//
//   node bench/ui_idle.mjs <quorvanta executable> <fixture directory>
//
// The fixture: `node bench/fixtures/real_shaped.mjs <dir>`. One tracked file
// is changed for the diff and put back at the end.

import { execFileSync } from "node:child_process";
import { appendFileSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { processTree, waitFor } from "../tests/e2e/harness.mjs";
import { launch } from "../tests/e2e/webdriver.mjs";
import { openAtStart } from "../tests/e2e/working_tree_fixture.mjs";
import { executableAndFixture, quorvantaPid, runMeasurement, treeCpuSeconds } from "./ui_window.mjs";

const IDLE_SECONDS = Number(process.env.BENCH_IDLE_SECONDS ?? 60);
const PATIENCE = 3000;
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

// Notes every answer the page receives from now on: what kind, how many
// bytes. (Commands that answer later deliver their answers through
// __quorvantaReceiveAnswer; the status poll is one of them.)
const RECORD = `
  if (!window.__answers) {
    const receive = window.__quorvantaReceiveAnswer;
    window.__quorvantaReceiveAnswer = (call, ok, text) => {
      const kind = typeof text !== 'string' ? 'other'
        : text.includes('"unchanged":true') ? 'status unchanged'
        : text.includes('"entries"') && text.includes('"repository"') ? 'status'
        : text.includes('"references"') ? 'references'
        : text.includes('"lines"') ? 'patch'
        : 'other';
      const seen = window.__answers[kind] ?? { count: 0, bytes: 0 };
      window.__answers[kind] = { count: seen.count + 1, bytes: seen.bytes + (text?.length ?? 0) };
      return receive(call, ok, text);
    };
  }
  window.__answers = {};`;

// CPU seconds so far of each process of the tree, by "name (pid)".
function byProcess(pid) {
  const found = new Map();
  for (const member of processTree(pid)) {
    try {
      const name = readFileSync(`/proc/${member}/comm`, "utf8").trim();
      found.set(`${name} (${member})`, treeCpuSeconds(member) - childrenCpuSeconds(member));
    } catch {
      // ended meanwhile
    }
  }
  return found;
}

// CPU seconds of the processes below `pid` (its own excluded), ended ones included.
function childrenCpuSeconds(pid) {
  return processTree(pid).slice(1).reduce((sum, child) => sum + treeCpuSeconds(child), 0);
}

async function idle(driver, pid, what) {
  await driver.execute(RECORD);
  const before = treeCpuSeconds(pid);
  const beforeEach = byProcess(pid);
  await sleep(IDLE_SECONDS * 1000);
  const used = treeCpuSeconds(pid) - before;
  const shares = [...byProcess(pid)]
    .map(([name, seconds]) => [name, ((seconds - (beforeEach.get(name) ?? 0)) / IDLE_SECONDS) * 100])
    .filter(([, share]) => share >= 0.05)
    .map(([name, share]) => `${name} ${share.toFixed(2)} %`);
  const answers = await driver.execute("return window.__answers");
  console.log(
    `idle ${IDLE_SECONDS} s, ${what}: whole tree ${((used / IDLE_SECONDS) * 100).toFixed(2)} % of a core; ` +
      `${shares.join(", ")}; answers received ${JSON.stringify(answers)}; load average ${load()}`,
  );
}

async function main() {
  const { executable, fixture, status } = executableAndFixture("ui_idle.mjs");
  if (status !== undefined) return status;
  const git = (args) => execFileSync("git", ["-C", fixture, ...args], { encoding: "utf8" });
  const file = git(["ls-files", "*.txt"]).split("\n")[0];
  const { driver, home, stop } = await launch(executable, { prepare: (home) => openAtStart(home, fixture) });
  try {
    await waitFor("the first history row", () =>
      driver.execute("return document.querySelector('.graph-row[data-commit]') ? true : undefined"), PATIENCE);
    const pid = quorvantaPid(executable, home);
    appendFileSync(join(fixture, file), "one more line\n");
    const uncommitted = await waitFor("the uncommitted-changes row", () =>
      driver.find("//div[contains(@class,'uncommitted-row')]"), PATIENCE);
    await driver.click(uncommitted);
    await driver.click(await waitFor("the changed file", () =>
      driver.find(`//li[@data-list='unstaged' and @data-path='${file}']`), PATIENCE));
    await waitFor("its diff", () =>
      driver.find("//span[@class='patch-line__content' and .='+one more line']"), PATIENCE);
    await sleep(15_000); // the opening's own work ends
    await idle(driver, pid, "working-tree diff shown");
    await driver.click(await waitFor("the search box", () => driver.find("//input[@aria-label='Search commits']"), PATIENCE));
    await idle(driver, pid, "search box focused");
    return 0;
  } finally {
    git(["checkout", "--", file]);
    await stop();
  }
}

runMeasurement(main);
