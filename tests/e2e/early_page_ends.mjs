// The application outlives a web process that dies in its first tenth of a
// second, before it told WebKit its pid (WebKit's process launcher then ends
// the window's process): the application's process stays, its window comes
// back by itself with both repositories' tabs and says once that its page
// was loaded again. Killed so at the first start, then right after the page
// was restarted for a kill of a running page.
//
//   node early_page_ends.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { readFileSync } from "node:fs";
import { diagnosticsText, waitFor } from "./harness.mjs";
import { PATIENCE, check, commit, element, rowXpath } from "./actions_fixture.mjs";
import { runAttachedWindowTest, sessionEnded, webProcesses } from "./attached_window.mjs";
import { createRepository, openAtStart } from "./working_tree_fixture.mjs";

function prepare(home) {
  const atlas = createRepository(home, "atlas", { "atlas.txt": "north\n" });
  const delta = createRepository(home, "delta", { "delta.txt": "river\n" });
  commit(delta, "Chart the river mouth", { "delta.txt": "river\nmouth\n" });
  openAtStart(home, delta, atlas);
}

// How long ago, in milliseconds, the process started (/proc counts in ticks of 10 ms).
function ageOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const started = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]) * 10;
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]) * 1000;
  return uptime - started;
}

// Watches the application's web processes from its start on; once armed, it
// kills the next new one the moment it is seen and notes how old it was.
class EarlyKiller {
  constructor(app) {
    this.app = app;
    this.seen = new Set();
    this.armed = 0;
    this.ages = [];
    this.timer = setInterval(() => this.look(), 2);
  }

  arm() {
    this.armed += 1;
  }

  look() {
    for (const pid of webProcesses(this.app.pid)) {
      if (this.seen.has(pid)) continue;
      this.seen.add(pid);
      if (this.armed === 0) continue;
      try {
        const age = ageOf(pid);
        process.kill(pid, "SIGKILL");
        this.armed -= 1;
        this.ages.push(age);
      } catch {
        // ended meanwhile
      }
    }
  }
}

let killer = null;

const TAB = (name) => `//*[@role='tab'][contains(normalize-space(.),'${name}')]`;
const NOTICE = "//div[contains(@class,'notice')]//pre[contains(.,'was loaded again')]";

// A session on the page the window shows now, once it holds both tabs and
// delta's history: a new session is started whenever the last one went
// with its page or its window process. Fails at once when the application ended.
async function backWithItsTabs(driver, app, what) {
  const ended = await waitFor(what, async () => {
    if (app.exitCode !== null || app.signalCode !== null) return true;
    try {
      await driver.execute("return 1;", []);
    } catch {
      await driver.start({ alwaysMatch: { "webkitgtk:browserOptions": {} } }, AbortSignal.timeout(20_000));
    }
    await driver.find(rowXpath("Chart the river mouth"));
    await driver.find(TAB("atlas"));
    return false;
  }, PATIENCE * 2);
  check(!ended, `the application ended (code ${app.exitCode}, signal ${app.signalCode})`);
}

async function body({ driver, home, app, screenshotPath }) {
  // At the first start.
  await waitFor("the first web process killed", async () => (killer.ages.length === 1 ? true : undefined), PATIENCE);
  await backWithItsTabs(driver, app, "the window back after its first web process was killed");
  await element(driver, "the note that the page was loaded again", NOTICE);

  // Right after a restart: a running page is killed, and the one started in its place dies at once.
  const [page] = webProcesses(app.pid);
  killer.arm();
  process.kill(page, "SIGKILL");
  await sessionEnded(driver);
  await waitFor("the restarted page's web process killed", async () => (killer.ages.length === 2 ? true : undefined), PATIENCE);
  await backWithItsTabs(driver, app, "the window back after the restarted page's web process was killed");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  const restarts = diagnosticsText(home).split("\n").filter((line) => / window_process_restarted /.test(line)).length;
  console.log(`web processes killed ${killer.ages.map((age) => `${Math.round(age)} ms`).join(" and ")} after they started; the window's process was started again ${restarts} times`);
  console.log("the application outlived web processes that died as they started: passed");
}

runAttachedWindowTest("early_page_ends.mjs", prepare, body, (app) => {
  killer = new EarlyKiller(app);
  killer.arm();
});
