// A discard can be undone in the real window: after "Discard all…", Undo
// names the discard, and pressing it brings back the changed file and the
// deleted untracked one, and the working tree lists them again. At the
// screen's 1280 × 800 the undo note keeps the history toolbar on one line,
// and with the console open a file's diff keeps room for several lines.
//
//   node discard_undo.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { PATIENCE, button, check, confirmQuestion, element, writeFiles } from "./actions_fixture.mjs";
import { CONSOLE, createRepository, openAtStart, openConsole } from "./working_tree_fixture.mjs";
import { until } from "./remote_pair_fixture.mjs";

const UNDO = "//div[@aria-label='Undo and redo']/button[normalize-space(.)='Undo']";
const listed = (list, path) => `//li[@data-list='${list}' and @data-path='${path}']`;

let repository;
const read = (name) => readFileSync(join(repository, name), "utf8");

const setup = {
  prepare: (home) => {
    repository = createRepository(home, "garden", { "beds.txt": "tulips\n" });
    writeFiles(repository, { "beds.txt": "tulips\nroses\n", "seeds.txt": "poppies\n" });
    openAtStart(home, repository);
  },
};

runWindowTest("discard_undo.mjs", setup, async ({ driver, screenshotPath }) => {
  await driver.click(await element(driver, "the uncommitted-changes row", "//div[contains(@class,'uncommitted-row')]"));
  await element(driver, "the untracked file listed", listed("untracked", "seeds.txt"));
  await driver.click(await button(driver, "Discard all…"));
  await confirmQuestion(driver, "Discard everything");
  await until("everything discarded", () => read("beds.txt") === "tulips\n" && !existsSync(join(repository, "seeds.txt")));

  await waitFor("Undo named after the discard", async () =>
    (await driver.execute(
      "return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue?.title ?? null;",
      [UNDO],
    )) === "Undo Discard all changes (Ctrl+Z)" ? true : undefined, PATIENCE);
  await driver.click(await element(driver, "the Undo button", `${UNDO}[not(@disabled)]`));
  // The note has a line of its own, read whole (the layout test measures it).
  await element(driver, "the undo note", "//span[contains(@class,'undo-controls__note') and starts-with(normalize-space(.),'Undid')]");

  await until("the discarded changes back", () => existsSync(join(repository, "seeds.txt")) && read("beds.txt") === "tulips\nroses\n");
  check(read("seeds.txt") === "poppies\n", "the untracked file came back different");
  await element(driver, "the changed file listed again", listed("unstaged", "beds.txt"));
  await element(driver, "the untracked file listed again", listed("untracked", "seeds.txt"));

  await openConsole(driver);
  await element(driver, "the console", CONSOLE);
  await driver.click(await element(driver, "the changed file", listed("unstaged", "beds.txt")));
  const diffHeight = await waitFor("the file's diff with the console open", async () => {
    const height = await driver.execute(
      "const diff = document.querySelector('.working-tree > .file-diff'); return diff ? diff.getBoundingClientRect().height : null;",
    );
    return height ?? undefined;
  }, PATIENCE);
  check(diffHeight >= 180, `with the console open the diff is ${diffHeight} px tall`);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("a discard named by Undo and brought back by it; toolbar on one line; diff room with the console: passed");
});
