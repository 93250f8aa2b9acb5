// A live Codex session in the agents panel of the real window, against the
// stand-in of stand_ins/codex: a prompt, its streamed answer, the command
// approval (a request of numeric id 7) allowed from the dialog, and the turn
// completing (the stand-in reports an answer under any other id); the turn
// asked to plan first with a chosen model and reasoning effort, which reach
// Codex; then a command allowed by the rule Codex offers, and that rule
// removed in Settings.
//
//   node codex_session.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { APPROVAL, SESSION, installStandIns, sendPrompt, startSessionHere } from "./agent_stand_ins.mjs";
import { PATIENCE, button, check, createRepository, element, openAtStart, textAt, waitForText } from "./working_tree_fixture.mjs";

const start = {
  prepare: (home, environment) => {
    openAtStart(home, createRepository(home, "garden", { "roses.txt": "red\n" }));
    installStandIns(home, environment);
  },
};

const CONVERSATION = `${SESSION}//ol[@aria-label='Conversation']`;

runWindowTest("codex_session.mjs", start, async ({ driver, home, screenshotPath }) => {
  await startSessionHere(driver, "Codex");
  await waitForText(driver, "the running session", `${SESSION}//span[@role='status']`, "Running");
  // The models of the handshake are offered for the turn, each with its reasoning efforts.
  await element(driver, "the model picker", `${SESSION}//select[@aria-label='Model']/option[@value='stand-in-small']`);
  await driver.click(await element(driver, "the large model", `${SESSION}//select[@aria-label='Model']/option[@value='stand-in-large']`));
  await driver.click(
    await element(driver, "the high effort", `${SESSION}//select[@aria-label='Reasoning effort']/option[@value='high']`),
  );
  await driver.click(await element(driver, "plan first", `${SESSION}//label[normalize-space(.)='Plan first']/input`));
  await sendPrompt(driver, element, "check the tree");

  await waitForText(driver, "the streamed answer", CONVERSATION, "Checking the tree for “check the tree”.");
  await waitForText(driver, "the command to approve", APPROVAL, "git status");
  await waitForText(driver, "the reason", APPROVAL, "to see what changed");
  await button(driver, "Allow this command for this session", APPROVAL);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  await driver.click(await button(driver, "Allow", APPROVAL));
  await waitFor("the dialog closed", async () => ((await driver.findAll(".approval")).length === 0 ? true : undefined), PATIENCE);
  await waitForText(driver, "the outcome", CONVERSATION, "Ran git status: the tree is clean.");
  await waitForText(driver, "the command item", CONVERSATION, "Command: git status (completed)");
  await waitFor(
    "the turn completed",
    async () => ((await textAt(driver, SESSION))?.includes("Turn running") ? undefined : true),
    PATIENCE,
  );
  check((await textAt(driver, SESSION)).includes("primary 25% used"), "the rate limits are not shown");
  const [turn] = readFileSync(join(home, "codex-turns.jsonl"), "utf8").trim().split("\n").map((line) => JSON.parse(line));
  check(
    turn.model === "stand-in-large" &&
      turn.effort === "high" &&
      JSON.stringify(turn.collaborationMode) ===
        JSON.stringify({ mode: "plan", settings: { developer_instructions: null, model: "stand-in-large", reasoning_effort: "high" } }),
    `the turn reached Codex as ${JSON.stringify(turn)}`,
  );

  // Allowed by the offered rule, which Codex saves; Settings lists it and removes it.
  await sendPrompt(driver, element, "again");
  await driver.click(await button(driver, "Always allow commands starting with “git status”", APPROVAL));
  await waitFor(
    "the second command run",
    async () => ((await textAt(driver, CONVERSATION))?.split("Ran git status").length === 3 ? true : undefined),
    PATIENCE,
  );
  const rules = join(home, ".codex", "rules", "default.rules");
  check(readFileSync(rules, "utf8") === 'prefix_rule(pattern=["git", "status"], decision="allow")\n', "the rule was not saved");
  await driver.click(await button(driver, "Settings", "//header[contains(@class,'title-bar')]"));
  const saved = "//ul[@aria-label='Saved Codex command rules']/li[.//span[normalize-space(.)='git status']]";
  const remove = await button(driver, "Remove", saved);
  // Below the agents' other settings: brought into the dialog's view first.
  await driver.execute("arguments[0].scrollIntoView({ block: 'center' });", [{ "element-6066-11e4-a52e-4f735466cecf": remove }]);
  await driver.click(remove);
  await waitForText(driver, "the removal", "//section[@aria-label='Coding agents']", 'Removed the rule for "git status".');
  check(readFileSync(rules, "utf8") === "", "the rule is still in Codex's file");
  await driver.click(await element(driver, "the close button", "//div[@role='dialog'][@aria-label='Settings']//button[@title='Close (Escape)']"));

  await driver.click(await button(driver, "Stop", SESSION));
  await waitForText(driver, "the stopped session", `${SESSION}//span[@role='status']`, "Stopped");

  console.log("streamed a Codex turn, answered its approval under its own id, saw the turn complete, removed a saved rule: passed");
});
