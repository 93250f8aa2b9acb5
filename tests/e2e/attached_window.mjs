// A window started by the test itself, not by WebKitWebDriver, so that the
// test holds its process (its pid and how it ended) and the page's web
// processes: WebKitWebDriver ends its session when the page's process dies,
// so each session attaches to the running window (--target) through its
// remote inspector instead of starting it.

import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { SKIP, freePort, killProcessTree, processTree, missingPrograms, runTest, startXvfb, stopAll, stopProcessesWithHome, waitFor } from "./harness.mjs";
import { WebDriver, homeEnvironment } from "./webdriver.mjs";
import { PATIENCE } from "./actions_fixture.mjs";

// The process's name, from /proc.
function processName(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  return stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
}

// The pids of the web processes below `app` (the application watches its
// window process, whose children they are).
export function webProcesses(app) {
  const found = [];
  for (const pid of processTree(app)) {
    try {
      if (pid !== app && processName(pid).startsWith("WebKitWebProces")) found.push(pid);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

// The window with its remote inspector on a port of its own, on a home that
// `prepare(home)` fills; "-v" keeps the diagnostics log on. `onSpawn(app)`
// is called as soon as the application's process exists.
export async function startWindow(executable, children, prepare, onSpawn = () => undefined) {
  const home = mkdtempSync(join(tmpdir(), "quorvanta-e2e-"));
  const display = await startXvfb(children);
  const inspector = await freePort();
  const environment = { ...homeEnvironment(display, home), WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` };
  prepare(home);
  const app = spawn(executable, ["--automation", "-v"], { env: environment, stdio: "inherit" });
  children.push(app);
  onSpawn(app);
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

// A new session on the running window, once its inspector takes one; given
// the application's process, fails at once when that has ended.
export async function attach(driver, app = null) {
  const attached = await waitFor("a session on the window", async () => {
    if (app !== null && (app.exitCode !== null || app.signalCode !== null)) return false;
    await driver.start({ alwaysMatch: { "webkitgtk:browserOptions": {} } }, AbortSignal.timeout(20_000));
    return true;
  }, PATIENCE);
  if (!attached) throw new Error(`the application ended (code ${app.exitCode}, signal ${app.signalCode})`);
}


// The frame of a test on an attached window, run as
// `node <script> <quorvanta executable> [screenshot.png]`: skips (77, or fails
// under CI=true) without Xvfb or WebKitWebDriver, starts the window on a home
// that `prepare(home)` fills, attaches a session, runs
// `body({ driver, home, app, screenshotPath })` with `app` the window's
// process, saves a screenshot when the body fails, and always stops everything.
// `onSpawn(app)` is called as soon as the application's process exists.
export function runAttachedWindowTest(script, prepare, body, onSpawn = undefined) {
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
      ({ home, app, driver } = await startWindow(executable, children, prepare, onSpawn));
      await attach(driver, app);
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
