// A terminal tab knows the coding agent that runs in it, in the real window
// against the Claude Code stand-in of stand_ins/claude: `claude` typed into
// the shell gives the tab Claude Code's title, and once the agent has written
// its session file the tab is linked to that session, which the agents panel
// then marks as started here and shows, transcript open. When the agent ends
// the tab is the shell's again.
//
//   node agent_tabs.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { readdirSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { installStandIns } from "./agent_stand_ins.mjs";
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
  textAt,
  waitForText,
} from "./working_tree_fixture.mjs";

const TABS = "//div[@role='tablist'][@aria-label='Console views']";
const tab = (title) => `${TABS}//button[@role='tab'][normalize-space(.)='${title}']`;
const LINKED = "//div[@aria-label='Linked agent session']";
const TRANSCRIPT = "//section[@aria-label='Transcript']";

let repository;
const start = {
  prepare: (home, environment) => {
    repository = createRepository(home, "garden", { "roses.txt": "red\n" });
    openAtStart(home, repository);
    installStandIns(home, environment);
  },
};

// The identifiers of the Claude Code sessions stored for the repository.
function storedSessions(home) {
  try {
    return readdirSync(join(home, ".claude", "projects", repository.replaceAll("/", "-"))).map((name) => name.replace(/\.jsonl$/, ""));
  } catch {
    return [];
  }
}

runWindowTest("agent_tabs.mjs", start, async ({ driver, home, screenshotPath }) => {
  await openConsole(driver);
  await driver.click(await button(driver, "New terminal", CONSOLE));
  await typeLine(driver, "echo ready-$((20+22))");
  await screenShows(driver, "the shell", "ready-42");
  const shellTitle = await textAt(driver, `${TABS}//button[@role='tab'][contains(@class,'console-tab__label')]`);

  // Claude Code typed into the shell (the login shell's PATH does not hold the
  // stand-in's folder): the tab takes its title before any session exists.
  await typeLine(driver, "~/bin/claude");
  await screenShows(driver, "the agent's prompt", "type a prompt");
  await element(driver, "the tab titled Claude Code", tab("Claude Code"));
  await waitForText(driver, "the wait for the session", LINKED, "its session is linked once");
  check(storedSessions(home).length === 0, "a session file exists before the first prompt");

  // The first prompt makes the session file; the tab is linked to that session.
  await typeLine(driver, "plant roses");
  await screenShows(driver, "the agent's answer", "Noted: plant roses");
  const session = await waitFor("the session file", async () => storedSessions(home)[0], PATIENCE);
  await waitForText(driver, "the linked session", LINKED, session);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  // Its transcript opens in the agents panel, and the stored session is marked as started here.
  await driver.click(await button(driver, "Transcript", LINKED));
  await waitForText(driver, "the transcript's title", `${TRANSCRIPT}//strong`, "Claude Code in a terminal");
  await waitForText(driver, "the prompt in the transcript", TRANSCRIPT, "plant roses");
  await waitForText(driver, "the answer in the transcript", TRANSCRIPT, "Noted: plant roses");
  await waitForText(
    driver,
    "the stored session marked as this program's",
    "//ul[@aria-label='Stored agent sessions']/li[contains(.,'plant roses')]",
    "started here",
  );

  // The agent ends (end of input): the tab is the shell's again.
  await driver.click(await element(driver, "the Claude Code tab", tab("Claude Code")));
  await driver.click(await element(driver, "the terminal's screen", "//div[contains(@class,'terminal-view__screen')]"));
  await driver.perform([
    {
      type: "key",
      id: "keyboard",
      actions: [
        { type: "keyDown", value: "\uE009" },
        { type: "keyDown", value: "d" },
        { type: "keyUp", value: "d" },
        { type: "keyUp", value: "\uE009" },
      ],
    },
  ]);
  await driver.releaseActions();
  await element(driver, `the tab titled ${shellTitle} again`, tab(shellTitle));
  check((await driver.findAll(".terminal-view__agent")).length === 0, "the linked session is still shown");
  // Ended here, so the shell has written its history before the home goes.
  await typeLine(driver, "exit");
  await element(driver, "the exited notice", "//div[@role='status'][contains(.,'has exited.')]");

  console.log("a tab running claude took its title, was linked to its new session, showed its transcript and became the shell's again: passed");
});
