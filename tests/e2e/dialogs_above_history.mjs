// Dialogs opened from the sidebar's sections in the real window, with a long
// history behind them: each opens above the whole window, and a pointer at
// one of its controls meets that control, not a commit row.
//
//   node dialogs_above_history.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { runWindowTest } from "./webdriver.mjs";
import { check, element, rowXpath, writeFiles } from "./actions_fixture.mjs";
import { addLongHistory, clickOnTop, createRemotePair } from "./remote_pair_fixture.mjs";

const dialog = (label) => `//*[@role='dialog' and @aria-label='${label}']`;
const sidebarTool = (text) => `//button[contains(@class,'reference-section__tool') and normalize-space(.)='${text}']`;

const start = {
  prepare: (home) => {
    const { repository } = createRemotePair(home, "atlas", { "atlas.txt": "maps\n" });
    addLongHistory(repository, 300);
    writeFiles(repository, { "atlas.txt": "maps\nroads\n" });
  },
};

runWindowTest("dialogs_above_history.mjs", start, async ({ driver, screenshotPath }) => {
  await element(driver, "the newest commit", rowXpath("History 300"));

  // Stash changes…: the kind of stash is chosen with a pointer.
  await clickOnTop(driver, "Stash changes…", sidebarTool("Stash changes…"));
  const kept = `${dialog("Stash changes")}//fieldset//label[2]/input`;
  await clickOnTop(driver, "the second stash kind", kept);
  const checked = await driver.execute(
    "return document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue.checked;",
    [kept],
  );
  check(checked === true, "the stash kind clicked is not chosen");
  await clickOnTop(driver, "Cancel", `${dialog("Stash changes")}//button[normalize-space(.)='Cancel']`);

  // Manage remotes…: "Add remote…" opens its form.
  await clickOnTop(driver, "Manage remotes…", sidebarTool("Manage remotes…"));
  await clickOnTop(driver, "Add remote…", `${dialog("Remotes")}//button[normalize-space(.)='Add remote…']`);
  await element(driver, "the new remote's form", `${dialog("Remotes")}//form[contains(@class,'remote-form')]`);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("sidebar dialogs above a long history take their own clicks: passed");
});
