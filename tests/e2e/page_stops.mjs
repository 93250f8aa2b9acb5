// A page that keeps ending is not restarted in a loop: its web process is
// killed as soon as each new one starts; after three restarts within a
// minute the window shows a page that says the view stopped, and "Load the
// view again" brings the interface back with its repository.
//
//   node page_stops.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { diagnosticsText, waitFor } from "./harness.mjs";
import { PATIENCE, check, commit, element, rowXpath } from "./actions_fixture.mjs";
import { attach, runAttachedWindowTest, sessionEnded, webProcesses } from "./attached_window.mjs";
import { createRepository, openAtStart } from "./working_tree_fixture.mjs";

function prepare(home) {
  const delta = createRepository(home, "delta", { "delta.txt": "river\n" });
  commit(delta, "Chart the river mouth", { "delta.txt": "river\nmouth\n" });
  openAtStart(home, delta);
}

// Kills the page's web process once the page shows the repository again: a
// process killed before it has told WebKit its pid takes the window's
// process down with it (early_page_ends.mjs), which the page's restart
// policy never sees.
async function killShownPage(driver, app, killed) {
  if (killed.length > 0) await attachToPage(driver);
  await element(driver, "delta's history", rowXpath("Chart the river mouth"));
  const page = await waitFor("a new web process", async () => webProcesses(app.pid).find((pid) => !killed.includes(pid)), PATIENCE);
  process.kill(page, "SIGKILL");
  killed.push(page);
  // WebKitWebDriver ends its session with the page.
  await sessionEnded(driver);
}

// A session on the page the window loaded again, once it runs scripts.
async function attachToPage(driver) {
  await attach(driver);
  await waitFor("a page that runs scripts", async () => await driver.execute("return true;", []), PATIENCE);
}

const terminations = (home) =>
  diagnosticsText(home)
    .split("\n")
    .filter((line) => / web_process_terminated /.test(line));

async function body({ driver, home, app, screenshotPath }) {
  const killed = [];
  for (let end = 1; end <= 4; end += 1) await killShownPage(driver, app, killed);

  await waitFor("the fourth end logged", async () => (terminations(home).length === 4 ? true : undefined), PATIENCE);
  const ended = terminations(home);
  check(
    ended.slice(0, 3).every((line) => line.includes("reason=crashed action=reload")) && ended[3].includes("reason=crashed action=stopped ends=4"),
    `the diagnostics log says ${JSON.stringify(ended)}`,
  );
  await attachToPage(driver);
  await element(driver, "the stopped page", "//h1[normalize-space(.)='The view stopped']");
  check(app.exitCode === null && app.signalCode === null, "the application ended with its page");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  const link = await element(driver, "Load the view again", "//a[normalize-space(.)='Load the view again']");
  await driver.click(link);
  await element(driver, "delta's history again", rowXpath("Chart the river mouth"));

  // Counting starts over: the next end restarts the page.
  await killShownPage(driver, app, killed);
  await waitFor("the fifth end logged", async () => (terminations(home).length === 5 ? true : undefined), PATIENCE);
  check(terminations(home)[4].includes("action=reload"), `the end after loading again says ${terminations(home)[4]}`);
  console.log("a page that kept ending stopped, and came back when asked: passed");
}

runAttachedWindowTest("page_stops.mjs", prepare, body);
