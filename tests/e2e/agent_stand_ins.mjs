// The Claude Code and Codex stand-ins of stand_ins/ put first on the PATH of
// the window under test, and the steps that open the agents panel.

import { copyFileSync, mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { CONSOLE, button, openConsole } from "./working_tree_fixture.mjs";

const STAND_INS = join(dirname(fileURLToPath(import.meta.url)), "stand_ins");

export const SESSION = "//section[@aria-label='Agent session']";
export const APPROVAL = "//div[@role='dialog'][@aria-label='Tool approval']";

// Copies the stand-ins into `home`/bin, found there before anything else.
export function installStandIns(home, environment) {
  const bin = join(home, "bin");
  mkdirSync(bin, { recursive: true });
  for (const name of ["claude", "codex"]) copyFileSync(join(STAND_INS, name), join(bin, name));
  environment.PATH = `${bin}:${environment.PATH}`;
}

// Opens the console's agents panel and starts a session of `agentLabel` there.
export async function startSessionHere(driver, agentLabel) {
  await openConsole(driver);
  await driver.click(await button(driver, "Agents", CONSOLE));
  await driver.click(await button(driver, agentLabel, `${CONSOLE}//div[@role='radiogroup']`));
  await driver.click(await button(driver, `Start ${agentLabel} here`, CONSOLE));
}

// Types `text` into the session's prompt and sends it.
export async function sendPrompt(driver, element, text) {
  const prompt = await element(driver, "the prompt", `${SESSION}//textarea[@aria-label='Prompt' and not(@disabled)]`);
  await driver.type(prompt, text);
  await driver.click(await button(driver, "Send", SESSION));
}
