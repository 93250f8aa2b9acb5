// The window's whole process tree at rest on a large history: the CPU the
// window, its web processes and its Git children use over BENCH_IDLE_SECONDS
// (default 60) with a working-tree diff shown, then with the commit search
// box focused, and which commands the page sent meanwhile (the status poll
// every 10 s, nothing more while nothing changed).
//
//   node bench/ui_idle.mjs <quorvanta executable> <fixture directory>
//
// The fixture: `node bench/fixtures/real_shaped.mjs <dir>`. One tracked file
// is changed for the diff and put back at the end.

import { execFileSync } from "node:child_process";
import { appendFileSync, readFileSync } from "node:fs";
import { join, resolve } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { missingPrograms, waitFor } from "../tests/e2e/harness.mjs";
import { launch } from "../tests/e2e/webdriver.mjs";
import { openAtStart } from "../tests/e2e/working_tree_fixture.mjs";
import { quorvantaPid, runMeasurement, treeCpuSeconds } from "./ui_window.mjs";

const [executable, fixtureArgument] = process.argv.slice(2);
const IDLE_SECONDS = Number(process.env.BENCH_IDLE_SECONDS ?? 60);
const PATIENCE = 3000;
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

// Counts the commands the page sends from now on.
const RECORD = `
  const handler = window.webkit.messageHandlers.quorvanta;
  if (!window.__sent) {
    window.__sent = [];
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (message) => { window.__sent.push(message.name); return post(message); };
  }
  window.__sent.length = 0;`;

async function idle(driver, pid, what) {
  await driver.execute(RECORD);
  const before = treeCpuSeconds(pid);
  await sleep(IDLE_SECONDS * 1000);
  const used = treeCpuSeconds(pid) - before;
  const sent = await driver.execute("return window.__sent.slice()");
  const counts = {};
  for (const name of sent) counts[name] = (counts[name] ?? 0) + 1;
  console.log(
    `idle ${IDLE_SECONDS} s, ${what}: whole tree ${((used / IDLE_SECONDS) * 100).toFixed(2)} % of a core; ` +
      `sent ${JSON.stringify(counts)}; load average ${load()}`,
  );
}

async function main() {
  if (!executable || !fixtureArgument) {
    console.error("usage: node bench/ui_idle.mjs <quorvanta executable> <fixture directory>");
    return 2;
  }
  const missing = missingPrograms(["Xvfb", "WebKitWebDriver"]);
  if (missing) {
    console.error(missing);
    return 1;
  }
  const fixture = resolve(fixtureArgument);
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
