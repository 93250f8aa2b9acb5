// SIGTERM and SIGINT end the application as closing its window does: the
// process ends on its own with status 0 (not killed by the signal), and the
// page's web process goes with it.
//
//   node end_signals.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { waitFor } from "./harness.mjs";
import { PATIENCE, check, commit, element, rowXpath } from "./actions_fixture.mjs";
import { runAttachedWindowTest, webProcesses } from "./attached_window.mjs";
import { createRepository, openAtStart } from "./working_tree_fixture.mjs";

const SIGNAL = process.env.QUORVANTA_END_SIGNAL ?? "SIGTERM";

function prepare(home) {
  const delta = createRepository(home, "delta", { "delta.txt": "river\n" });
  commit(delta, "Chart the river mouth", { "delta.txt": "river\nmouth\n" });
  openAtStart(home, delta);
}

async function body({ driver, app }) {
  await element(driver, "delta's history", rowXpath("Chart the river mouth"));
  const pages = webProcesses(app.pid);
  check(pages.length === 1, `the window runs ${pages.length} web processes`);
  let ended;
  app.once("exit", (code, signal) => (ended = { code, signal }));
  process.kill(app.pid, SIGNAL);
  const { code, signal } = await waitFor(`the application to end on ${SIGNAL}`, async () => ended, PATIENCE);
  check(code === 0 && signal === null, `the application ended with code ${code} and signal ${signal}`);
  await waitFor("the web process to end", async () => {
    try {
      process.kill(pages[0], 0);
      return undefined;
    } catch {
      return true;
    }
  }, PATIENCE);
  console.log(`${SIGNAL} ended the application as closing its window does: passed`);
}

runAttachedWindowTest("end_signals.mjs", prepare, body);
