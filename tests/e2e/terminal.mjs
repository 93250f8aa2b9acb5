// A terminal in the console of the real window: a shell opened in the
// repository runs what is typed, takes the size of its pane, says so when it
// exits, and runs again after Restart.
//
//   node terminal.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { screenShows, typeLine } from "./terminal_screen.mjs";
import { runWindowTest } from "./webdriver.mjs";
import {
  CONSOLE,
  PATIENCE,
  button,
  check,
  createRepository,
  element,
  openAtStart,
  openConsole,
} from "./working_tree_fixture.mjs";

// The window opens on a fresh repository. The shell's prompt names the
// folder only, the same for every user and machine; the terminal starts a
// login shell, which reads .bash_profile and not .bashrc.
const start = {
  prepare: (home) => {
    writeFileSync(join(home, ".bash_profile"), "PS1='\\w> '\n");
    return openAtStart(home, createRepository(home, "garden", { "roses.txt": "red\n" }));
  },
};

runWindowTest("terminal.mjs", start, async ({ driver, screenshotPath }) => {
  await openConsole(driver);
  await driver.click(await button(driver, "New terminal", CONSOLE));

  // What is typed runs in the repository: the shell works out the sum.
  await typeLine(driver, "echo sum-$((6*7)) in $(basename $PWD)");
  await screenShows(driver, "the command's output", "sum-42 in garden");

  // The session has the size of the pane, not the size it started with.
  const rowCount = await driver.execute(
    "return document.querySelectorAll('.terminal-view__screen .xterm-rows > div').length;",
  );
  await typeLine(driver, "echo size-$(stty size | cut -d' ' -f1)-rows");
  await screenShows(driver, "the terminal's size", `size-${rowCount}-rows`);
  check(rowCount !== 32, `the pane kept the start size of 32 rows`);

  // A taller console (its handle moved up six steps by the keyboard) gives the shell more rows.
  const consoleHeight = () => driver.execute("return document.querySelector('section.console').offsetHeight;");
  const startHeight = await consoleHeight();
  const handle = await element(driver, "the console's handle", "//div[@role='separator'][@aria-label='Console height']");
  await driver.click(handle);
  const up = Array.from({ length: 6 }, () => [
    { type: "keyDown", value: "\uE013" },
    { type: "keyUp", value: "\uE013" },
  ]).flat();
  await driver.perform([{ type: "key", id: "keyboard", actions: up }]);
  await driver.releaseActions();
  await waitFor("the console 96 px taller", async () => ((await consoleHeight()) === startHeight + 96 ? true : undefined), PATIENCE);
  // The rows settle once the terminal has been fitted to the new height.
  let settled = { rows: rowCount, seen: 0 };
  const tallerCount = await waitFor(
    "the terminal's rows to settle",
    async () => {
      const rows = await driver.execute(
        "return document.querySelectorAll('.terminal-view__screen .xterm-rows > div').length;",
      );
      settled = rows === settled.rows ? { rows, seen: settled.seen + 1 } : { rows, seen: 0 };
      return rows > rowCount && settled.seen >= 3 ? rows : undefined;
    },
    PATIENCE,
  );
  await typeLine(driver, "echo taller-$(stty size | cut -d' ' -f1)-rows");
  await screenShows(driver, "the taller terminal's size", `taller-${tallerCount}-rows`);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  // Exit: the tab says so; Restart starts a new shell.
  await typeLine(driver, "exit");
  await element(driver, "the exited notice", "//div[@role='status'][contains(.,'has exited.')]");
  await driver.click(await button(driver, "Restart", CONSOLE));
  await waitFor(
    "the notice gone",
    async () => ((await driver.findAll(".terminal-view__notice")).length === 0 ? true : undefined),
    PATIENCE,
  );
  await typeLine(driver, "echo again-$((2+3))");
  await screenShows(driver, "the restarted shell's output", "again-5");
  // Ended here, so the shell has written its history before the home goes.
  await typeLine(driver, "exit");
  await element(driver, "the second exited notice", "//div[@role='status'][contains(.,'has exited.')]");

  console.log("ran a command in a terminal, fitted its size, exited and restarted it: passed");
});
