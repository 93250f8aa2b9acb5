// Rewriting the checked-out branch in the real window: a commit dragged below
// its neighbour is replayed in the new order after its plan was reviewed, and
// two selected commits are squashed into one from the history's menu.
//
//   node history_rewrites.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import {
  PATIENCE,
  check,
  chooseMenuItem,
  commit,
  confirmQuestion,
  confirmReview,
  dragRow,
  element,
  git,
  openMenu,
  reviewXpath,
  rowXpath,
  subjects,
  textAt,
  waitForReview,
} from "./actions_fixture.mjs";
import { createRepository, openAtStart } from "./working_tree_fixture.mjs";

const same = (left, right) => JSON.stringify(left) === JSON.stringify(right);

// Presses on the row as a click with Shift held does.
async function shiftClick(driver, xpath) {
  const row = await element(driver, "the row to add", xpath);
  await driver.execute(
    `const node = arguments[0]; const box = node.getBoundingClientRect();
     const at = { bubbles: true, cancelable: true, clientX: box.left + 60, clientY: box.top + box.height / 2, button: 0, shiftKey: true };
     node.dispatchEvent(new MouseEvent("mousedown", at));
     node.dispatchEvent(new MouseEvent("mouseup", at));`,
    [{ "element-6066-11e4-a52e-4f735466cecf": row }],
  );
}

// The repository the window opens, made in the test's home.
let repository;

const start = {
  prepare: (home) => {
    repository = createRepository(home, "garden", { "garden.txt": "soil\n" });
    commit(repository, "Plant apples", { "apples.txt": "apples\n" });
    commit(repository, "Plant beans", { "beans.txt": "beans\n" });
    commit(repository, "Plant carrots", { "carrots.txt": "carrots\n" });
    openAtStart(home, repository);
  },
};

runWindowTest("history_rewrites.mjs", start, async ({ driver, screenshotPath }) => {
  // Drag the newest commit onto the lower half of the one below it: it
  // goes below that one.
  await dragRow(driver, rowXpath("Plant carrots"), rowXpath("Plant beans"), 7);
  await waitForReview(driver, "Reorder commits");
  const shown = await textAt(driver, reviewXpath("Reorder commits"));
  check(
    shown.indexOf("Plant beans") < shown.indexOf("Plant carrots") && shown.includes("New order (newest first)"),
    `the reorder preview reads ${JSON.stringify(shown)}`,
  );
  await confirmReview(driver, "Reorder commits", "Reorder");
  await waitFor("the new order in git log", () =>
    same(subjects(repository), ["Plant beans", "Plant carrots", "Plant apples", "Start"]) ? true : undefined,
    PATIENCE,
  );
  check(git(repository, ["status", "--porcelain"]) === "", "the reorder left local changes");

  // Select the two newest commits and squash them.
  await element(
    driver,
    "the reordered history in the graph",
    "(//div[@role='row' and @data-commit])[1][.//span[contains(@class,'graph-row__text') and normalize-space(.)='Plant beans']]",
  );
  await driver.click(await element(driver, "the newest row", rowXpath("Plant beans")));
  await shiftClick(driver, rowXpath("Plant carrots"));
  await element(driver, "the selected run", `${rowXpath("Plant carrots")}[contains(@class,'is-in-range')]`);
  await openMenu(driver, "the selected run", rowXpath("Plant beans"));
  await chooseMenuItem(driver, "Squash 2 commits…");
  await confirmQuestion(driver, "Squash");
  await waitFor("two commits squashed", () => (subjects(repository).length === 3 ? true : undefined), PATIENCE);
  const files = git(repository, ["show", "--name-only", "--format=", "HEAD"]).trim().split("\n").sort();
  check(same(files, ["beans.txt", "carrots.txt"]), `the squashed commit changes ${JSON.stringify(files)}`);
  check(subjects(repository).at(-1) === "Start" && subjects(repository)[1] === "Plant apples", `history now ${JSON.stringify(subjects(repository))}`);
  check(git(repository, ["status", "--porcelain"]) === "", "the squash left local changes");

  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("reordered two commits by drag and squashed two: passed");
});
