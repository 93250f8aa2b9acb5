// The window survives its page: with two repositories open, the window's web
// process is killed; the window loads the page again with both tabs, the
// active one's history in view, says once that the page was restarted (not
// again when the page is read again), and the diagnostics log says why the
// page ended.
//
//   node page_restart.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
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

// The pids of the web processes whose parent is a quorvanta process of this test's home.
function webProcesses(home) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!readFileSync(`/proc/${entry}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) continue;
      const { name, parent } = processInfo(entry);
      if (name.startsWith("WebKitWebProces") && processInfo(parent).name === "quorvanta") found.push(Number(entry));
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

const NOTICE = "//div[contains(@class,'notice')]//pre[contains(.,'was loaded again')]";
const TAB = (name) => `//*[@role='tab'][contains(normalize-space(.),'${name}')]`;

runWindowTest("page_restart.mjs", { prepare, args: ["-v"] }, async ({ driver, home, screenshotPath }) => {
  await element(driver, "delta's history", rowXpath("Chart the river mouth"));
  await element(driver, "atlas's tab", TAB("atlas"));
  check((await driver.findAll("div.notice")).length === 0, "a notice is shown before the page ended");
  await driver.execute("window.__firstPage = true;", []);

  const [page, ...others] = await waitFor("the window's web process", async () => {
    const pids = webProcesses(home);
    return pids.length > 0 ? pids : undefined;
  }, PATIENCE);
  check(others.length === 0, `the window runs ${others.length + 1} web processes`);
  process.kill(page, "SIGKILL");

  // The page comes back in a new process, with both tabs and the active one's history.
  await waitFor("a new page", async () => ((await driver.execute("return window.__firstPage === true")) ? undefined : true), PATIENCE);
  await element(driver, "the restart note", NOTICE);
  await element(driver, "delta's history again", rowXpath("Chart the river mouth"));
  await element(driver, "atlas's tab again", TAB("atlas"));
  check(!webProcesses(home).includes(page), "the killed web process is still listed");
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
});
