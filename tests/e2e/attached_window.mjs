// A window started by the test itself, not by WebKitWebDriver, so that the
// test holds its process (its pid and how it ended) and the page's web
// processes: WebKitWebDriver ends its session when the page's process dies,
// so each session attaches to the running window (--target) through its
// remote inspector instead of starting it.

import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { SKIP, freePort, killProcessTree, missingPrograms, runTest, startXvfb, stopAll, stopProcessesWithHome, waitFor } from "./harness.mjs";
import { WebDriver, homeEnvironment } from "./webdriver.mjs";
import { PATIENCE } from "./actions_fixture.mjs";

// The process's name and its parent's pid, from /proc.
function processInfo(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
  const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  return { name, parent };
}

// The pids of the web processes whose parent is `app`.
export function webProcesses(app) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const { name, parent } = processInfo(entry);
      if (parent === app && name.startsWith("WebKitWebProces")) found.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// The window with its remote inspector on a port of its own, on a home that
// `prepare(home)` fills; "-v" keeps the diagnostics log on.
export async function startWindow(executable, children, prepare) {
  const home = mkdtempSync(join(tmpdir(), "quorvanta-e2e-"));
  const display = await startXvfb(children);
  const inspector = await freePort();
  const environment = { ...homeEnvironment(display, home), WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` };
  prepare(home);
  const app = spawn(executable, ["--automation", "-v"], { env: environment, stdio: "inherit" });
  children.push(app);
  const port = await freePort();
  const webDriver = spawn("WebKitWebDriver", [`--port=${port}`, `--target=127.0.0.1:${inspector}`, "--replace-on-new-session"], { env: environment, stdio: "inherit" });
  children.push(webDriver);
  const driver = new WebDriver(port);
  await waitFor("WebKitWebDriver", async () => ((await driver.request("GET", "/status")).ready ? true : undefined));
  return { home, app, driver };
}

// Waits until WebKitWebDriver has ended its session with the page, as it
// does when the page's process dies.
export const sessionEnded = (driver) =>
  waitFor("the session ended with the page", async () => {
    try {
      await driver.execute("return 1;", []);
      return undefined;
    } catch {
      return true;
    }
  }, PATIENCE);

// A new session on the running window, once its inspector takes one.
export const attach = (driver) =>
  waitFor("a session on the window", async () => {
    await driver.start({ alwaysMatch: { "webkitgtk:browserOptions": {} } }, AbortSignal.timeout(20_000));
    return true;
  }, PATIENCE);


// The frame of a test on an attached window, run as
// `node <script> <quorvanta executable> [screenshot.png]`: skips (77, or fails
// under CI=true) without Xvfb or WebKitWebDriver, starts the window on a home
// that `prepare(home)` fills, attaches a session, runs
// `body({ driver, home, app, screenshotPath })` with `app` the window's
// process, saves a screenshot when the body fails, and always stops everything.
export function runAttachedWindowTest(script, prepare, body) {
  runTest(async () => {
    const [executable, screenshotPath] = process.argv.slice(2);
    if (!executable) {
      console.error(`usage: node ${script} <quorvanta executable> [screenshot.png]`);
      return 2;
    }
    const missing = missingPrograms(["Xvfb", "WebKitWebDriver"]);
    if (missing) {
      console.log(missing);
      return SKIP;
    }
    const children = [];
    let home = null;
    let app = null;
    let driver = null;
    try {
      ({ home, app, driver } = await startWindow(executable, children, prepare));
      await attach(driver);
      await body({ driver, home, app, screenshotPath });
      return 0;
    } catch (failure) {
      if (screenshotPath && driver?.sessionId) await driver.saveScreenshot(screenshotPath).catch(() => undefined);
      throw failure;
    } finally {
      if (driver?.sessionId) await driver.end().catch(() => undefined);
      if (app !== null && app.exitCode === null && app.signalCode === null) killProcessTree(app.pid);
      stopAll(children);
      if (home !== null) {
        await stopProcessesWithHome(home);
        rmSync(home, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
      }
    }
  });
}
