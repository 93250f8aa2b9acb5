// The window survives its page: with two repositories open, the window's web
// process is killed; the window loads the page again with both tabs, the
// active one's history in view, says once that the page was restarted (not
// again when the page is read again), and the diagnostics log says why the
// page ended.
//
//   node page_restart.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { spawn } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { SKIP, freePort, killProcessTree, missingPrograms, runTest, startXvfb, stopAll, stopProcessesWithHome, waitFor } from "./harness.mjs";
import { WebDriver, homeEnvironment } from "./webdriver.mjs";
import { PATIENCE, check, commit, element, rowXpath } from "./actions_fixture.mjs";
import { createRepository } from "./working_tree_fixture.mjs";

const diagnosticsLog = (home) => join(home, "config", "quorvanta", "logs", "app-diagnostics.log");

function prepare(home) {
  const atlas = createRepository(home, "atlas", { "atlas.txt": "north\n" });
  const delta = createRepository(home, "delta", { "delta.txt": "river\n" });
  commit(delta, "Chart the river mouth", { "delta.txt": "river\nmouth\n" });
  mkdirSync(join(home, "config", "quorvanta"), { recursive: true });
  writeFileSync(
    join(home, "config", "quorvanta", "repositories.json"),
    JSON.stringify({ version: 2, lastRepository: delta, recentPaths: [atlas, delta], openPaths: [atlas, delta], activeRepository: delta }),
  );
}

// The process's name and its parent's pid, from /proc.
function processInfo(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const name = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
  const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  return { name, parent };
}

// The pids of the web processes whose parent is `app`.
function webProcesses(app) {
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

// WebKitWebDriver ends its session when the page's process dies, so the
// window is started here, with its remote inspector on a port of its own,
// and each session attaches to the running window (--target) instead of
// starting it: a second session finds the page the window loaded again.
async function startWindow(executable, children) {
  const home = mkdtempSync(join(tmpdir(), "quorvanta-e2e-"));
  const display = await startXvfb(children);
  const inspector = await freePort();
  const environment = { ...homeEnvironment(display, home), WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}` };
  prepare(home);
  // "-v" keeps the diagnostics log on.
  const app = spawn(executable, ["--automation", "-v"], { env: environment, stdio: "inherit" });
  children.push(app);
  const port = await freePort();
  const webDriver = spawn("WebKitWebDriver", [`--port=${port}`, `--target=127.0.0.1:${inspector}`, "--replace-on-new-session"], { env: environment, stdio: "inherit" });
  children.push(webDriver);
  const driver = new WebDriver(port);
  await waitFor("WebKitWebDriver", async () => ((await driver.request("GET", "/status")).ready ? true : undefined));
  return { home, app, driver };
}

// A new session on the running window, once its inspector takes one.
const attach = (driver) =>
  waitFor("a session on the window", async () => {
    await driver.start({ alwaysMatch: { "webkitgtk:browserOptions": {} } }, AbortSignal.timeout(20_000));
    return true;
  }, PATIENCE);

const NOTICE = "//div[contains(@class,'notice')]//pre[contains(.,'was loaded again')]";
const TAB = (name) => `//*[@role='tab'][contains(normalize-space(.),'${name}')]`;

async function main() {
  const [executable, screenshotPath] = process.argv.slice(2);
  if (!executable) {
    console.error("usage: node page_restart.mjs <quorvanta executable> [screenshot.png]");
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
    ({ home, app, driver } = await startWindow(executable, children));
    await attach(driver);
    await body(driver, home, app.pid, screenshotPath);
    return 0;
  } catch (failure) {
    if (screenshotPath && driver?.sessionId) await driver.saveScreenshot(screenshotPath).catch(() => undefined);
    throw failure;
  } finally {
    if (driver?.sessionId) await driver.end().catch(() => undefined);
    if (app !== null) killProcessTree(app.pid);
    stopAll(children);
    if (home !== null) {
      await stopProcessesWithHome(home);
      rmSync(home, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
    }
  }
}

async function body(driver, home, app, screenshotPath) {
  await element(driver, "delta's history", rowXpath("Chart the river mouth"));
  await element(driver, "atlas's tab", TAB("atlas"));
  check((await driver.findAll("div.notice")).length === 0, "a notice is shown before the page ended");
  await driver.execute("window.__firstPage = true;", []);

  const [page, ...others] = await waitFor("the window's web process", async () => {
    const pids = webProcesses(app);
    return pids.length > 0 ? pids : undefined;
  }, PATIENCE);
  check(others.length === 0, `the window runs ${others.length + 1} web processes`);
  process.kill(page, "SIGKILL");

  // The driver ends its session with the page; a new one finds the page loaded again.
  await waitFor("the session ended with the page", async () => {
    try {
      await driver.execute("return 1;", []);
      return undefined;
    } catch {
      return true;
    }
  }, PATIENCE);
  await attach(driver);
  check(!(await driver.execute("return window.__firstPage === true;", [])), "the page was not loaded again");
  await element(driver, "the restart note", NOTICE);
  await element(driver, "delta's history again", rowXpath("Chart the river mouth"));
  await element(driver, "atlas's tab again", TAB("atlas"));
  check(!webProcesses(app).includes(page), "the killed web process is still listed");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  const notices = await driver.findAll("div.notice");
  check(notices.length === 1, `${notices.length} notices are shown after the restart`);

  const log = existsSync(diagnosticsLog(home)) ? readFileSync(diagnosticsLog(home), "utf8") : "";
  const ended = log.split("\n").filter((line) => / web_process_terminated /.test(line));
  check(ended.length === 1 && ended[0].includes("reason=crashed action=reload"), `the diagnostics log says ${JSON.stringify(ended)}`);

  // Said once: the page read again starts without it.
  await driver.execute("window.__secondPage = true; location.reload();", []);
  await waitFor("the page read again", async () => ((await driver.execute("return window.__secondPage === true")) ? undefined : true), PATIENCE);
  await element(driver, "delta's history after reading the page again", rowXpath("Chart the river mouth"));
  check((await driver.findAll("div.notice")).length === 0, "the restart note is shown again after the page was read again");
  console.log("the page came back with its repositories after its process was killed: passed");
}

runTest(main);
