// The screen of the console's terminal in window tests: what it shows, and
// lines typed into it as key presses.

import { waitFor } from "./harness.mjs";
import { PATIENCE, element, textAt } from "./working_tree_fixture.mjs";

const ENTER = "\uE007";
export const SCREEN = "//div[contains(@class,'terminal-view__screen')]";
const ROWS = `${SCREEN}//div[contains(@class,'xterm-rows')]`;

// Waits until the terminal's screen shows `text`.
export async function screenShows(driver, what, text) {
  await waitFor(what, async () => ((await textAt(driver, ROWS))?.includes(text) ? true : undefined), PATIENCE).catch(
    async (failure) => {
      throw new Error(`${failure.message} (the screen reads ${JSON.stringify(await textAt(driver, ROWS))})`);
    },
  );
}

// Types `line` and Enter as key presses into the focused terminal (its
// input element is hidden, so it is clicked into focus first).
export async function typeLine(driver, line) {
  await driver.click(await element(driver, "the terminal's screen", SCREEN));
  const keys = [...line, ENTER].flatMap((key) => [
    { type: "keyDown", value: key },
    { type: "keyUp", value: key },
  ]);
  await driver.perform([{ type: "key", id: "keyboard", actions: keys }]);
  await driver.releaseActions();
}
