// The working-tree view in the real window under Xvfb, on a file with a long
// history and a two-line change:
// - how long the file's diff takes to show after a click, and the native
//   `query_working_tree_file_patch` call cold and repeated, beside
//   `git diff` and the `git blame` of the removed lines run directly;
// - the CPU the web process (and the window's own process) uses while the
//   page sits idle with that diff shown, then with the commit search box
//   focused, each averaged over BENCH_IDLE_SECONDS (default 60).
//
//   node bench/working_tree_window.mjs <quorvanta executable>
//
// BENCH_HISTORY_EDITS sets how many commits edit the file (default 3000).
// Needs Xvfb and WebKitWebDriver (Debian: xvfb, webkit2gtk-driver).

import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { missingPrograms } from "../tests/e2e/harness.mjs";
import { launch } from "../tests/e2e/webdriver.mjs";
import { createRepository, element, git, openAtStart } from "../tests/e2e/working_tree_fixture.mjs";
import { timeCommand } from "./ui_window.mjs";

const [executable] = process.argv.slice(2);
const EDITS = Number(process.env.BENCH_HISTORY_EDITS ?? 3000);
const IDLE_SECONDS = Number(process.env.BENCH_IDLE_SECONDS ?? 60);
const LINES = 1000;

const original = (number) => `line ${number}`;

// `long.txt` of 1,000 lines, then EDITS commits that each rewrite one line
// from line 10 on; lines 1 to 9 keep their first version, so blaming them
// walks the whole history.
function buildHistory(repository) {
  const lines = Array.from({ length: LINES }, (_, index) => original(index + 1));
  let stream = "";
  const blob = (text) => `data ${Buffer.byteLength(text)}\n${text}\n`;
  for (let edit = 1; edit <= EDITS; edit += 1) {
    const at = 9 + ((edit * 7919) % (LINES - 9));
    lines[at] = `line ${at + 1}, edit ${edit}`;
    const when = 1704103200 + edit * 60;
    stream +=
      `commit refs/heads/main\ncommitter Ada Lovelace <ada@example.com> ${when} +0000\n` +
      blob(`Edit line ${at + 1}`) +
      (edit === 1 ? "from refs/heads/main^0\n" : "") +
      `M 100644 inline long.txt\n${blob(lines.join("\n") + "\n")}`;
  }
  execFileSync("git", ["-C", repository, "fast-import", "--quiet"], { input: stream, maxBuffer: 1 << 30 });
  git(repository, ["reset", "-q", "--hard", "main"]);
}

function twoLineChange(repository) {
  const path = join(repository, "long.txt");
  const lines = readFileSync(path, "utf8").split("\n");
  lines[2] = "line three, changed";
  lines[3] = "line four, changed";
  execFileSync("sh", ["-c", 'cat > "$1"', "sh", path], { input: lines.join("\n") });
}

function timed(run) {
  const start = process.hrtime.bigint();
  run();
  return Number(process.hrtime.bigint() - start) / 1e6;
}

// CPU seconds (user + system) of a process so far.
function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / 100; // utime, stime in clock ticks (100 Hz)
}

// The processes whose environment has HOME=`home`, by name.
function processesOf(home) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const environment = readFileSync(`/proc/${entry}/environ`, "utf8").split("\0");
      if (!environment.includes(`HOME=${home}`)) continue;
      const name = readFileSync(`/proc/${entry}/comm`, "utf8").trim();
      found.push({ pid: Number(entry), name });
    } catch {
      // gone, or not ours
    }
  }
  return found;
}

async function idleShare(processes, seconds) {
  const before = processes.map(({ pid }) => cpuSeconds(pid));
  await sleep(seconds * 1000);
  return processes.map(({ pid, name }, index) => ({
    name,
    percent: ((cpuSeconds(pid) - before[index]) / seconds) * 100,
  }));
}

// Clicks the element at `targetPath` and waits in the page until `xpath` shows; answers ms.
const CLICK_UNTIL_SHOWN = `
  const [targetPath, xpath, done] = arguments;
  const target = document.evaluate(targetPath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
  const start = performance.now();
  target.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
  target.click();
  const look = () => {
    const found = document.evaluate(xpath, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
    if (found) done(performance.now() - start); else requestAnimationFrame(look);
  };
  look();`;

async function main() {
  if (!executable) {
    console.error("usage: node bench/working_tree_window.mjs <quorvanta executable>");
    return 2;
  }
  const missing = missingPrograms(["Xvfb", "WebKitWebDriver"]);
  if (missing) {
    console.log(missing);
    return 1;
  }
  let repository;
  const { driver, home, stop } = await launch(executable, {
    prepare: (home) => {
      repository = createRepository(home, "long-history", { "long.txt": "" });
      buildHistory(repository);
      twoLineChange(repository);
      openAtStart(home, repository);
    },
  });
  try {
    const diffMs = timed(() => git(repository, ["diff", "--", "long.txt"]));
    const blameMs = timed(() => git(repository, ["blame", "--follow", "--line-porcelain", "-L", "3,4", "HEAD", "--", "long.txt"]));

    await driver.click(await element(driver, "the uncommitted-changes row", "//div[contains(@class,'uncommitted-row')]"));
    const FILE = "//li[@data-list='unstaged' and @data-path='long.txt']";
    await element(driver, "long.txt in the unstaged list", FILE);
    const shownMs = await driver.executeAsync(CLICK_UNTIL_SHOWN, [
      FILE,
      "//span[@class='patch-line__content' and .='+line three, changed']",
    ]);

    const args = { path: repository, filePath: "long.txt", staged: false, whitespace: "show", contextLines: 3, generation: 1 };
    const calls = [];
    for (let run = 0; run < 5; run += 1) calls.push(await timeCommand(driver, "query_working_tree_file_patch", args));

    console.log(`fixture: long.txt, ${LINES} lines, ${EDITS} commits editing it; two lines changed that date from the first commit`);
    console.log(`git diff -- long.txt: ${diffMs.toFixed(1)} ms`);
    console.log(`git blame --follow --line-porcelain -L 3,4 HEAD -- long.txt: ${blameMs.toFixed(1)} ms`);
    console.log(`click on the file until its diff shows: ${shownMs.toFixed(1)} ms`);
    console.log(`query_working_tree_file_patch after that, 5 calls: ${calls.map((call) => (typeof call === "number" ? call.toFixed(1) : call)).join(", ")} ms`);

    // Idle with the diff shown, then with the search box focused.
    await sleep(5000);
    const watched = processesOf(home).filter(({ name }) => /WebKitWebProces|quorvanta/.test(name));
    console.log(`watched processes: ${watched.map(({ pid, name }) => `${name} (${pid})`).join(", ")}`);
    const shown = await idleShare(watched, IDLE_SECONDS);
    console.log(`idle ${IDLE_SECONDS} s, working-tree diff shown: ${shown.map(({ name, percent }) => `${name} ${percent.toFixed(2)} %`).join(", ")}`);
    await driver.click(await element(driver, "the search box", "//input[@aria-label='Search commits']"));
    const focused = await idleShare(watched, IDLE_SECONDS);
    console.log(`idle ${IDLE_SECONDS} s, search box focused: ${focused.map(({ name, percent }) => `${name} ${percent.toFixed(2)} %`).join(", ")}`);
    return 0;
  } finally {
    await stop();
  }
}

main().then(
  (status) => process.exit(status),
  (failure) => {
    console.error(`failed: ${failure.message}`);
    process.exit(1);
  },
);
