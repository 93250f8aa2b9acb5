// The agents panel of the console in the real window: a Claude Code session
// stored in the user's home for this repository is offered for resuming, and
// its transcript shows the agent's Markdown formatted while HTML the agent
// wrote stays text.
//
//   node agent_sessions.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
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

const SESSION = "0f8e2a4c-5b6d-4e7f-8a9b-0c1d2e3f4a5b";
const TRANSCRIPT = "//section[@aria-label='Transcript']";

// A Claude Code session file as the agent stores it, begun in `repository`.
function storeSession(home, repository) {
  const folder = join(home, ".claude", "projects", repository.replaceAll("/", "-"));
  mkdirSync(folder, { recursive: true });
  const records = [
    {
      type: "user",
      cwd: repository,
      uuid: "c1a7b0e2-0000-4000-8000-000000000001",
      timestamp: "2026-01-01T10:00:00.000Z",
      message: { role: "user", content: "Plant the roses by the wall" },
    },
    {
      type: "assistant",
      cwd: repository,
      uuid: "c1a7b0e2-0000-4000-8000-000000000002",
      timestamp: "2026-01-01T10:00:05.000Z",
      message: {
        id: "msg_planted",
        role: "assistant",
        content: [{ type: "text", text: 'Planted **three** roses. <img src=x onerror="window.__agentHtmlRan = true">' }],
      },
    },
  ];
  writeFileSync(join(folder, `${SESSION}.jsonl`), records.map((record) => JSON.stringify(record)).join("\n") + "\n");
}

// The window opens on a fresh repository that has one stored agent session.
const start = {
  prepare: (home) => {
    const repository = createRepository(home, "garden", { "roses.txt": "red\n" });
    storeSession(home, repository);
    openAtStart(home, repository);
  },
};

runWindowTest("agent_sessions.mjs", start, async ({ driver, screenshotPath }) => {
  await openConsole(driver);
  await driver.click(await button(driver, "Agents", CONSOLE));

  // The stored session of this repository is offered, titled by its first message.
  const row = `${CONSOLE}//ul[@aria-label='Stored agent sessions']/li[.//span[normalize-space(.)='Plant the roses by the wall']]`;
  await driver.click(await element(driver, "the stored session", `${row}//button[normalize-space(.)='Transcript']`));

  // The transcript: Markdown formatted, the agent's HTML shown as text and never run.
  const strong = await element(driver, "the formatted reply", `${TRANSCRIPT}//li[contains(@class,'agent-message--assistant')]//strong`);
  check((await driver.text(strong)) === "three", "the bold word reads otherwise");
  const reply = await element(driver, "the reply", `${TRANSCRIPT}//li[contains(@class,'agent-message--assistant')]//div[contains(@class,'agent-markdown')]`);
  await waitFor("the HTML as text", async () => ((await driver.text(reply)).includes("<img src=x") ? true : undefined), PATIENCE);
  const unsafe = await driver.execute(
    "return { images: document.querySelectorAll('.agent-transcript img').length, ran: window.__agentHtmlRan === true };",
  );
  check(unsafe.images === 0 && !unsafe.ran, `the agent's HTML was rendered: ${JSON.stringify(unsafe)}`);
  await element(driver, "the user's message", `${TRANSCRIPT}//li[contains(@class,'agent-message--user')][contains(.,'Plant the roses by the wall')]`);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  // Searching for a word the session lacks empties the list; clearing it brings the session back.
  const search = await element(driver, "the session search", `${CONSOLE}//input[@aria-label='Search sessions']`);
  await driver.type(search, "tulips");
  await waitFor("no session for tulips", async () => ((await driver.findAll(".agent-list__item--stored")).length === 0 ? true : undefined), PATIENCE);
  await driver.type(search, "\uE003".repeat("tulips".length));
  await element(driver, "the session again", row);

  console.log("offered a stored session, showed its transcript with Markdown and the agent's HTML as text: passed");
});
