// A failing set-up is fatal: with an operation log that cannot be read, the
// executable reports "error while running Quorvanta: " and the log's text on
// standard error and ends with a non-zero status instead of serving a window.
//
//   node startup_failure.mjs <quorvanta executable>
//
// Exits 77 (CTest's skip code) when Xvfb is not installed,
// and fails under CI=true.

import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { SKIP, missingPrograms, runTest, startXvfb, stopAll } from "./harness.mjs";

const [executable] = process.argv.slice(2);

function runToEnd(program, environment) {
  return new Promise((resolve, reject) => {
    const child = spawn(program, [], { env: environment, stdio: ["ignore", "ignore", "pipe"] });
    let stderr = "";
    child.stderr.on("data", (chunk) => (stderr += chunk));
    // A window that came up instead would never end by itself.
    const giveUp = setTimeout(() => child.kill(), 60_000);
    child.once("error", reject);
    child.once("exit", (status, signal) => {
      clearTimeout(giveUp);
      resolve({ status, signal, stderr });
    });
  });
}

async function main() {
  const missing = missingPrograms(["Xvfb"]);
  if (missing) {
    console.log(missing);
    return SKIP;
  }
  const home = mkdtempSync(join(tmpdir(), "quorvanta-e2e-"));
  const children = [];
  try {
    const display = await startXvfb(children);
    const configuration = join(home, "config", "quorvanta");
    mkdirSync(configuration, { recursive: true });
    writeFileSync(join(configuration, "git-operation-log.json"), '{"version": 1,');

    const ended = await runToEnd(executable, {
      ...process.env,
      DISPLAY: display,
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
    });

    const prefix = "error while running Quorvanta: ";
    if (ended.signal !== null || ended.status === 0) {
      throw new Error(`ended with status ${ended.status}, signal ${ended.signal}`);
    }
    // The planted log's own fault: its text ends after column 14.
    const lines = ended.stderr.split("\n").filter((line) => line.startsWith(prefix));
    if (lines.length !== 1 || !lines[0].includes("parse error at line 1, column 15")) {
      throw new Error(`standard error was ${JSON.stringify(ended.stderr)}`);
    }
    console.log(`set-up failure reported: ${lines[0]}`);
    return 0;
  } finally {
    stopAll(children);
    rmSync(home, { recursive: true, force: true });
  }
}

runTest(main);
