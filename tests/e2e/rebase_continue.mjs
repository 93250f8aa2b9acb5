// Continuing a rebase stopped by a conflict, in the real window, several times
// over: the rebase of "topic" onto "main" stops on a conflicting line, "Use
// theirs" and "Mark resolved" settle it, Continue finishes the rebase, and the
// window still answers afterwards. Each round starts a fresh window and waits
// a while on the conflict first, as a user reading it does, so the browser's
// idle clean-up runs between the question and the answers. The rounds run side
// by side, each with its own screen, window and repository: the waits overlap
// instead of adding up.
//
//   node rebase_continue.mjs <quorvanta executable>
//
// QUORVANTA_E2E_ROUNDS sets the number of rounds (3 by default); a crash of
// the window in any round fails the test. Exits 77 (CTest's skip code) when
// Xvfb or WebKitWebDriver is not installed, and fails under CI=true.

import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { SKIP, missingPrograms, runTest, waitFor } from "./harness.mjs";
import { launch } from "./webdriver.mjs";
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

const THEIRS = "first\nthe replayed line\nlast\n";
const ROUNDS = Number(process.env.QUORVANTA_E2E_ROUNDS ?? "3");
// Longer than the browser keeps an unused script context.
const READING_PAUSE_MS = Number(process.env.QUORVANTA_E2E_PAUSE_MS ?? "11000");

function prepareStoppedRebase(home) {
  const repository = createRepository(home, "story", { "story.txt": "first\nthe common line\nlast\n" });
  git(repository, ["switch", "-q", "-c", "topic"]);
  writeFiles(repository, { "story.txt": THEIRS });
  git(repository, ["commit", "-q", "-am", "Replayed change"]);
  git(repository, ["switch", "-q", "main"]);
  writeFiles(repository, { "story.txt": "first\nthe upstream line\nlast\n" });
  git(repository, ["commit", "-q", "-am", "Upstream change"]);
  git(repository, ["switch", "-q", "topic"]);
  try {
    git(repository, ["rebase", "main"]);
  } catch {
    // The rebase stops on the conflict, as intended.
  }
  check(existsSync(join(repository, ".git", "rebase-merge")), "the rebase did not stop");
  return repository;
}

async function oneRound(executable, round) {
  let repository;
  const { driver, stop } = await launch(executable, {
    prepare: (home) => {
      repository = prepareStoppedRebase(home);
      openAtStart(home, repository);
    },
  });
  try {
    await openWorkingTreeFile(driver, "conflicted", "story.txt");
    await sleep(READING_PAUSE_MS);
    await driver.click(
      await element(driver, "the enabled button Use theirs",
        "//span[@aria-label='Resolve the whole file']//button[starts-with(normalize-space(.),'Use theirs') and not(@disabled)]"),
    );
    await waitFor("the replayed side in the file", () =>
      readFileSync(join(repository, "story.txt"), "utf8") === THEIRS ? true : undefined, PATIENCE);
    await driver.click(await button(driver, "Mark resolved", "//div[@aria-label='Conflict view']"));
    await waitForText(driver, "the banner without conflicts", "//div[@aria-label='Operation in progress']", "No conflicts are left.");
    await sleep(READING_PAUSE_MS);
    await driver.click(await button(driver, "Continue", "//div[@aria-label='Operation in progress']"));
    await waitFor("the rebase finished", () =>
      existsSync(join(repository, ".git", "rebase-merge")) ? undefined : true, PATIENCE);
    check(git(repository, ["log", "-1", "--format=%s"]).trim() === "Replayed change", "the replayed commit is not on top");
    check(readFileSync(join(repository, "story.txt"), "utf8") === THEIRS, "the finished rebase lost the resolution");
    // The window keeps answering while it refreshes after the rebase.
    await waitFor("the banner gone", async () =>
      (await driver.findAll("div[aria-label='Operation in progress']")).length === 0 ? true : undefined, PATIENCE);
    await sleep(2000);
    await element(driver, "the window, still answering", "//div[@role='row' and @data-commit]");
    console.log(`round ${round}: rebase continued after the conflict`);
  } finally {
    await stop();
  }
}

runTest(async () => {
  const [executable] = process.argv.slice(2);
  if (!executable) {
    console.error("usage: node rebase_continue.mjs <quorvanta executable>");
    return 2;
  }
  const missing = missingPrograms(["Xvfb", "WebKitWebDriver"]);
  if (missing) {
    console.log(missing);
    return SKIP;
  }
  const rounds = Array.from({ length: ROUNDS }, (_, at) => oneRound(executable, at + 1));
  // Every round ends (and stops its window) before the first failure is told.
  const failed = (await Promise.allSettled(rounds)).filter(({ status }) => status === "rejected");
  for (const { reason } of failed.slice(1)) console.error(`another round failed: ${reason?.message ?? reason}`);
  if (failed.length > 0) throw failed[0].reason;
  console.log(`${ROUNDS} rounds of continuing a rebase after a conflict: passed`);
  return 0;
});
