// Resolving a merge conflict in the real window: a merge of "topic" stops on
// a conflicting line, the conflict view shows the block with both labels,
// "Use theirs" for the whole file writes the incoming side, and "Mark
// resolved" stages the file so Git no longer lists it as unmerged, and the
// merge's banner then offers Continue. A second merge, started here, stops on
// a conflict: the banner counts the path in conflict, and once it is resolved
// says that none is left, without Git's words about the conflict.
//
//   node conflict_resolution.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { chooseMenuItem, confirmReview, openMenu } from "./actions_fixture.mjs";
import {
  PATIENCE,
  button,
  check,
  createRepository,
  element,
  git,
  openAtStart,
  openWorkingTreeFile,
  textAt,
  waitForText,
  writeFiles,
} from "./working_tree_fixture.mjs";

const THEIRS = "first\nthe incoming line\nlast\n";
const LATE = "first\na late line\nlast\n";

function prepareConflict(home) {
  const repository = createRepository(home, "story", { "story.txt": "first\nthe common line\nlast\n" });
  // "late" changes the same line, for a second merge once the first is over.
  git(repository, ["switch", "-q", "-c", "late"]);
  writeFiles(repository, { "story.txt": LATE });
  git(repository, ["commit", "-q", "-am", "Late"]);
  git(repository, ["switch", "-q", "-c", "topic", "main"]);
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

const BANNER = "//div[@aria-label='Operation in progress']";
const unmerged = () => git(repository, ["diff", "--name-only", "--diff-filter=U"]).trim();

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
  await driver.click(await button(driver, "Continue", BANNER));
  await waitFor("the merge committed", () => (existsSync(join(repository, ".git", "MERGE_HEAD")) ? undefined : true), PATIENCE);
  await waitFor("the banner gone", async () => ((await driver.findAll(".recovery-banner")).length === 0 ? true : undefined), PATIENCE);

  // A merge started here stops on a conflict: the banner counts the path in conflict.
  await openMenu(driver, "late in the sidebar", "//li[@data-reference='refs/heads/late']/button[contains(@class,'reference__name')]");
  await chooseMenuItem(driver, "Merge late into main…");
  await confirmReview(driver, "Merge late into main", "Merge commit");
  await waitFor("the merge stopped on story.txt", () => (unmerged() === "story.txt" ? true : undefined), PATIENCE);
  await waitForText(driver, "the banner's count", BANNER, "1 path is in conflict: resolve them in Uncommitted changes, then continue.");
  const stopped = await textAt(driver, BANNER);
  check(stopped.startsWith("A merge is in progress."), `the banner reads ${JSON.stringify(stopped)}`);
  await element(driver, "the banner's conflicted path", `${BANNER}//ul[@aria-label='Conflicted paths']//button[normalize-space(.)='story.txt']`);

  // Resolved and staged: none is left, and Git's words about the conflict went with it.
  await openWorkingTreeFile(driver, "conflicted", "story.txt");
  await driver.click(await button(driver, "Use theirs (late)", "//span[@aria-label='Resolve the whole file']"));
  await waitFor("the late side in the file", () => (readFileSync(join(repository, "story.txt"), "utf8") === LATE ? true : undefined), PATIENCE);
  await waitForText(driver, "the resolved view", "//div[@aria-label='Conflict view']", "No conflict markers are left.");
  await driver.click(await button(driver, "Mark resolved", "//div[@aria-label='Conflict view']"));
  await waitFor("the file no longer unmerged", () => (unmerged() === "" ? true : undefined), PATIENCE);
  await waitForText(driver, "the banner without conflicts", BANNER, "No conflicts are left.");
  await button(driver, "Continue", BANNER);
  const resolved = await textAt(driver, BANNER);
  for (const stale of ["CONFLICT", "Git stopped the merge", "in conflict"]) {
    check(!resolved.includes(stale), `the resolved banner still reads ${JSON.stringify(stale)}: ${resolved}`);
  }

  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("conflicts shown with their labels, resolved and staged; the banner of a merge started here kept no stale words: passed");
});
