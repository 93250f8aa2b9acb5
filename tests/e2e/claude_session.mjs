// A live Claude Code session in the agents panel of the real window, against
// the stand-in of stand_ins/claude: a prompt, its streamed answer, the Write
// it asks for shown in the approval dialog and allowed there, and the turn
// completing with the file written.
//
//   node claude_session.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { APPROVAL, SESSION, installStandIns, sendPrompt, startSessionHere } from "./agent_stand_ins.mjs";
import { PATIENCE, button, check, createRepository, element, openAtStart, textAt, waitForText } from "./working_tree_fixture.mjs";

const CONVERSATION = `${SESSION}//ol[@aria-label='Conversation']`;
let repository;
// Waits until the conversation reports `count` writes of notes.txt.
const writes = (driver, what, count) =>
  waitFor(
    what,
    async () => ((await textAt(driver, CONVERSATION))?.split("Wrote notes.txt.").length === count + 1 ? true : undefined),
    PATIENCE,
  );

const start = {
  prepare: (home, environment) => {
    repository = createRepository(home, "garden", { "roses.txt": "red\n" });
    openAtStart(home, repository);
    installStandIns(home, environment);
  },
};

runWindowTest("claude_session.mjs", start, async ({ driver, screenshotPath }) => {
  await startSessionHere(driver, "Claude Code");
  await waitForText(driver, "the running session", `${SESSION}//span[@role='status']`, "Running");
  await sendPrompt(driver, element, "plant roses");

  // The streamed answer, then the tool approval: Write on notes.txt, worded for that file.
  await waitForText(driver, "the streamed answer", CONVERSATION, "Writing the notes for “plant roses”.");
  await element(driver, "the approval dialog", APPROVAL);
  await waitForText(driver, "the tool and its file", APPROVAL, join(repository, "notes.txt"));
  await button(driver, "Allow this tool on this file for this session", APPROVAL);
  check((await textAt(driver, `${APPROVAL}//h2`)) === "Claude Code asks to use Write", "the dialog names another tool");
  await element(driver, "the running turn", `${SESSION}//span[normalize-space(.)='Turn running']`);
  // The running session's row names its process id, another in every run.
  if (screenshotPath) await driver.saveScreenshot(screenshotPath, { varying: "ul[aria-label='Running agent sessions'] > li" });

  await driver.click(await button(driver, "Allow", APPROVAL));
  await waitFor("the dialog closed", async () => ((await driver.findAll(".approval")).length === 0 ? true : undefined), PATIENCE);
  await waitForText(driver, "the outcome", CONVERSATION, "Wrote notes.txt.");
  await waitFor(
    "the turn completed",
    async () => ((await textAt(driver, SESSION))?.includes("Turn running") ? undefined : true),
    PATIENCE,
  );
  check(readFileSync(join(repository, "notes.txt"), "utf8") === "roses by the wall\n", "notes.txt was not written as allowed");

  // A denial carries its message to Claude Code.
  await sendPrompt(driver, element, "again");
  await driver.type(await element(driver, "the denial message", `${APPROVAL}//input[@aria-label='Denial message']`), "not today");
  await driver.click(await button(driver, "Deny", APPROVAL));
  await waitForText(driver, "the denial's outcome", CONVERSATION, "Not written: not today");

  // Allowed for the session on this file, the next Write of it is not asked again.
  await sendPrompt(driver, element, "once more");
  await driver.click(await button(driver, "Allow this tool on this file for this session", APPROVAL));
  await writes(driver, "the third turn written", 2);
  await sendPrompt(driver, element, "last time");
  await writes(driver, "the fourth turn written without asking", 3);
  check((await driver.findAll(".approval")).length === 0, "the session allowance was asked again");

  // The session's MCP servers, without Quorvanta's own; one disabled.
  await driver.click(await element(driver, "the MCP servers", `${SESSION}//details/summary[normalize-space(.)='MCP servers']`));
  await driver.click(await button(driver, "Show servers", SESSION));
  const server = `${SESSION}//ul[@aria-label='MCP servers']/li[.//span[normalize-space(.)='garden-tools']]`;
  await waitForText(driver, "the connected server", server, "connected");
  check(!(await textAt(driver, SESSION)).includes("quorvanta_permission"), "the permission server is listed");
  await driver.click(await button(driver, "Disable", server));
  await waitForText(driver, "the disabled server", server, "disabled");
  await button(driver, "Enable", server);

  // Stop ends the session; its conversation can be resumed.
  await driver.click(await button(driver, "Stop", SESSION));
  await waitForText(driver, "the stopped session", `${SESSION}//span[@role='status']`, "Stopped");
  await button(driver, "Resume", SESSION);

  // Settings offers the models Claude Code names.
  await driver.click(await button(driver, "Settings", "//header[contains(@class,'title-bar')]"));
  await driver.click(await element(driver, "the model picker", "//select[@aria-label='Claude Code model']"));
  await element(driver, "a model of the help text", "//select[@aria-label='Claude Code model']/option[@value='claude-stand-in-1']");

  console.log("streamed Claude Code turns, allowed, denied and allowed for the session from the approval dialog, listed MCP servers and models: passed");
});
