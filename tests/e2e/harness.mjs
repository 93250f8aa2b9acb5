// Shared pieces of the end-to-end tests: finding programs, waiting, and a
// private X display.

import { spawn } from "node:child_process";
import { accessSync, constants, existsSync, readFileSync, readdirSync } from "node:fs";
import { createServer } from "node:net";
import { delimiter, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

// A CI run installs every program these tests need, so there a missing one
// fails the test instead of skipping it, and the lost install step is seen.
const underCi = process.env.CI === "true";

// The status a test ends with when a program it needs is missing: CTest's
// skip code, or a failure under CI.
export const SKIP = underCi ? 1 : 77;

function findProgram(name) {
  for (const directory of (process.env.PATH ?? "").split(delimiter)) {
    const candidate = join(directory, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this directory
    }
  }
  return null;
}

// The diagnostics log a window started with "-v" writes in its test home.
export const diagnosticsLog = (home) => join(home, "config", "quorvanta", "logs", "app-diagnostics.log");

// What the diagnostics log holds so far ("" before the window wrote it).
export const diagnosticsText = (home) =>
  existsSync(diagnosticsLog(home)) ? readFileSync(diagnosticsLog(home), "utf8") : "";

// How many pages of the history the window has read so far (each logs its
// phases in the diagnostics log).
export const historyPageReads = (home) =>
  diagnosticsText(home).split("\n").filter((line) => / history_page_phase phase=open /.test(line)).length;

// Polls `attempt` until it returns something other than undefined.
export async function waitFor(what, attempt, tries = 100) {
  let lastFailure;
  for (let round = 0; round < tries; round += 1) {
    try {
      const value = await attempt();
      if (value !== undefined) return value;
    } catch (failure) {
      lastFailure = failure;
    }
    await sleep(100);
  }
  throw new Error(`gave up waiting for ${what}${lastFailure ? `: ${lastFailure.message}` : ""}`);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts Xvfb with a screen of `size` ("<width>x<height>") on a display it
// picks itself and answers the display's name.
export function startXvfb(children, size = "1280x800") {
  const xvfb = spawn(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", `${size}x24`, "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] },
  );
  children.push(xvfb);
  return new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    xvfb.once("exit", (code) => reject(new Error(`Xvfb ended with status ${code}`)));
  });
}

// Null when every program is installed, else the message that skips the test
// (or fails it under CI).
export function missingPrograms(programs) {
  const missing = programs.filter((program) => findProgram(program) === null);
  if (missing.length === 0) return null;
  const what = `${missing.join(" and ")} not installed (Debian: xvfb, webkit2gtk-driver)`;
  return underCi ? `failed: ${what}, and a run with CI=true may not skip` : `skipped: ${what}`;
}

// Kills the children it was given, last started first.
export function stopAll(children) {
  for (const child of [...children].reverse()) child.kill();
}

// The pids of the processes running with HOME=`home`.
function processesWithHome(home) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) found.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

// The pids of `root` and of every process below it.
export function processTree(root) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // The parent is the second field after the command name, which is in
      // parentheses and may itself hold spaces or parentheses.
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const tree = [];
  const pending = [root];
  while (pending.length > 0) {
    const pid = pending.pop();
    tree.push(pid);
    pending.push(...(children.get(pid) ?? []));
  }
  return tree;
}

// Kills `root` and every process below it at once.
export function killProcessTree(root) {
  for (const pid of processTree(root)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // ended meanwhile
    }
  }
}

// Kills every process still running with HOME=`home` (the browser and its
// helpers outlive a driver that is stopped before it closed them) and waits
// up to `seconds` for them to end, so nothing writes into the home after.
export async function stopProcessesWithHome(home, seconds = 10) {
  for (let waited = 0; waited < seconds * 10; waited += 1) {
    const left = processesWithHome(home);
    if (left.length === 0) return;
    for (const pid of left) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // ended meanwhile
      }
    }
    await sleep(100);
  }
}

// Runs a test's main function and ends the process with its status; a thrown
// failure ends it with status 1.
export function runTest(main) {
  main().then(
    (status) => process.exit(status),
    (failure) => {
      console.error(`failed: ${failure.message}`);
      process.exit(1);
    },
  );
}
