// The window survives its page: with two repositories open and a commit
// message half typed, the window's web process is killed; the window loads
// the page again with both tabs, the active one's history in view and the
// typed message in its composer, says once that the page was restarted and
// that the message was kept (not again when the page is read again), and the
// diagnostics log says why the page ended.
//
//   node page_restart.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { diagnosticsText, waitFor } from "./harness.mjs";
import { PATIENCE, check, commit, element, rowXpath } from "./actions_fixture.mjs";
import { attach, runAttachedWindowTest, sessionEnded, webProcesses } from "./attached_window.mjs";
import { createRepository } from "./working_tree_fixture.mjs";

function prepare(home) {
  const atlas = createRepository(home, "atlas", { "atlas.txt": "north\n" });
  const delta = createRepository(home, "delta", { "delta.txt": "river\n" });
  commit(delta, "Chart the river mouth", { "delta.txt": "river\nmouth\n" });
  writeFileSync(join(delta, "delta.txt"), "river\nmouth\nsea\n");
  mkdirSync(join(home, "config", "quorvanta"), { recursive: true });
  writeFileSync(
    join(home, "config", "quorvanta", "repositories.json"),
    JSON.stringify({ version: 2, lastRepository: delta, recentPaths: [atlas, delta], openPaths: [atlas, delta], activeRepository: delta }),
  );
}

const NOTICE = "//div[contains(@class,'notice')]//pre[contains(.,'was loaded again') and contains(.,'The commit message being written was kept.')]";
const UNCOMMITTED = "//div[contains(@class,'uncommitted-row')]";
const TITLE = "//input[@aria-label='Commit title']";
const DESCRIPTION = "//textarea[@aria-label='Commit description']";
const TYPED_TITLE = "Reach the sea";
const TYPED_DESCRIPTION = "The river ends";

// The composer's title and description as the page holds them.
const composerText = async (driver) => [
  await driver.execute("return document.querySelector(\"input[aria-label='Commit title']\").value;", []),
  await driver.execute("return document.querySelector(\"textarea[aria-label='Commit description']\").value;", []),
];
const TAB = (name) => `//*[@role='tab'][contains(normalize-space(.),'${name}')]`;

async function body({ driver, home, app, screenshotPath }) {
  await element(driver, "delta's history", rowXpath("Chart the river mouth"));
  await element(driver, "atlas's tab", TAB("atlas"));
  check((await driver.findAll("div.notice")).length === 0, "a notice is shown before the page ended");
  await driver.click(await element(driver, "delta's uncommitted changes", UNCOMMITTED));
  await driver.type(await element(driver, "the commit title", TITLE), TYPED_TITLE);
  await driver.type(await element(driver, "the commit description", DESCRIPTION), TYPED_DESCRIPTION);
  await driver.execute("window.__firstPage = true;", []);

  const [page, ...others] = await waitFor("the window's web process", async () => {
    const pids = webProcesses(app.pid);
    return pids.length > 0 ? pids : undefined;
  }, PATIENCE);
  check(others.length === 0, `the window runs ${others.length + 1} web processes`);
  process.kill(page, "SIGKILL");

  // The driver ends its session with the page; a new one finds the page loaded again.
  await sessionEnded(driver);
  await attach(driver);
  // The window loads the page again after a short pause; until then the
  // session has no page to run scripts in.
  const first = await waitFor("the page loaded again", async () => await driver.execute("return window.__firstPage === true;", []), PATIENCE);
  check(!first, "the page was not loaded again");
  await element(driver, "the restart note", NOTICE);
  await element(driver, "delta's history again", rowXpath("Chart the river mouth"));
  await element(driver, "atlas's tab again", TAB("atlas"));
  await driver.click(await element(driver, "delta's uncommitted changes again", UNCOMMITTED));
  await element(driver, "the commit title again", TITLE);
  const [title, description] = await composerText(driver);
  check(title === TYPED_TITLE && description === TYPED_DESCRIPTION, `the composer holds ${JSON.stringify([title, description])} after the restart`);
  check(!webProcesses(app.pid).includes(page), "the killed web process is still listed");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  const notices = await driver.findAll("div.notice");
  check(notices.length === 1, `${notices.length} notices are shown after the restart`);

  const log = diagnosticsText(home);
  const ended = log.split("\n").filter((line) => / web_process_terminated /.test(line));
  check(ended.length === 1 && ended[0].includes("reason=crashed action=reload"), `the diagnostics log says ${JSON.stringify(ended)}`);

  // Said once: the page read again starts without it.
  await driver.execute("window.__secondPage = true; location.reload();", []);
  await waitFor("the page read again", async () => ((await driver.execute("return window.__secondPage === true")) ? undefined : true), PATIENCE);
  await element(driver, "delta's history after reading the page again", rowXpath("Chart the river mouth"));
  check((await driver.findAll("div.notice")).length === 0, "the restart note is shown again after the page was read again");
  console.log("the page came back with its repositories after its process was killed: passed");
}

runAttachedWindowTest("page_restart.mjs", prepare, body);
