// Resolving a merge conflict in the real window: a merge of "topic" stops on
// a conflicting line, the conflict view shows the block with both labels,
// "Use theirs" for the whole file writes the incoming side, and "Mark
// resolved" stages the file so Git no longer lists it as unmerged, and the
// merge's banner then offers Continue.
//
//   node conflict_resolution.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import {
  PATIENCE,
  button,
  check,
  createRepository,
  element,
  git,
  openAtStart,
  openWorkingTreeFile,
  waitForText,
  writeFiles,
} from "./working_tree_fixture.mjs";

const THEIRS = "first\nthe incoming line\nlast\n";

function prepareConflict(home) {
  const repository = createRepository(home, "story", { "story.txt": "first\nthe common line\nlast\n" });
  git(repository, ["switch", "-q", "-c", "topic"]);
  writeFiles(repository, { "story.txt": THEIRS });
  git(repository, ["commit", "-q", "-am", "Theirs"]);
  git(repository, ["switch", "-q", "main"]);
  writeFiles(repository, { "story.txt": "first\nour own line\nlast\n" });
  git(repository, ["commit", "-q", "-am", "Ours"]);
  try {
    git(repository, ["merge", "-q", "topic"]);
  } catch {
    // The merge stops on the conflict, as intended.
  }
  check(git(repository, ["diff", "--name-only", "--diff-filter=U"]).trim() === "story.txt", "no conflict to resolve");
  return repository;
}

// The repository the window opens, made in the test's home.
let repository;

const start = {
  prepare: (home) => {
    repository = prepareConflict(home);
    openAtStart(home, repository);
  },
};

runWindowTest("conflict_resolution.mjs", start, async ({ driver, screenshotPath }) => {
  await openWorkingTreeFile(driver, "conflicted", "story.txt");

  // The block, with both sides under their labels.
  const block = await element(driver, "the conflict block", "//section[@aria-label='Conflict 1']");
  const shown = await driver.text(block);
  for (const part of ["Ours: main", "our own line", "Theirs: topic", "the incoming line"]) {
    check(shown.includes(part), `the conflict block lacks ${JSON.stringify(part)}: ${shown}`);
  }

  await driver.click(await button(driver, "Use theirs (topic)", "//span[@aria-label='Resolve the whole file']"));
  await waitFor("the incoming side in the file", () =>
    readFileSync(join(repository, "story.txt"), "utf8") === THEIRS ? true : undefined,
    PATIENCE,
  );

  await waitForText(driver, "the resolved view", "//div[@aria-label='Conflict view']", "No conflict markers are left.");
  await driver.click(await button(driver, "Mark resolved", "//div[@aria-label='Conflict view']"));
  await waitFor("the file no longer unmerged", () =>
    git(repository, ["diff", "--name-only", "--diff-filter=U"]).trim() === "" ? true : undefined,
    PATIENCE,
  );
  check(git(repository, ["show", ":story.txt"]) === THEIRS, "the staged file is not the incoming side");
  await element(driver, "story.txt in the staged list", "//li[@data-list='staged' and @data-path='story.txt']");
  // The merge's banner follows: nothing is left in conflict, so it may continue.
  await waitForText(driver, "the banner without conflicts", "//div[@aria-label='Operation in progress']", "No conflicts are left.");
  await button(driver, "Continue", "//div[@aria-label='Operation in progress']");

  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("conflict shown with its labels, resolved with theirs and staged: passed");
});
