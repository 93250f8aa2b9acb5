// The main window on a generated repository with a long history and a linked
// worktree: the saved session brings back both tabs, the worktree's tab sits
// in its repository's group, and switching tabs is saved as the session.
// Started without any GIT_* variable, the window reads the history, the
// references and the status with the library, as its diagnostics log shows.
//
//   node repository_view.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { execFileSync } from "node:child_process";
import { mkdirSync, readFileSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { diagnosticsText, waitFor } from "./harness.mjs";
import { createSampleRepository, sampleRepositoryPaths, subjectOf } from "./sample_repository.mjs";
import { runWindowTest } from "./webdriver.mjs";

function check(condition, message) {
  if (!condition) throw new Error(message);
}

const settingsPath = (home) => join(home, "config", "quorvanta", "repositories.json");

// The read backends the diagnostics log names for each kind of read.
function readBackends(home) {
  const backends = {};
  for (const line of diagnosticsText(home).split("\n")) {
    const found = /^\S+ (history_records|reference|status)_read_backend backend=(\S+)/.exec(line);
    if (found) (backends[found[1]] ??= new Set()).add(found[2]);
  }
  return backends;
}

// A saved session with the repository and its worktree open, the repository active.
function prepare(home) {
  const { path, worktreePath } = sampleRepositoryPaths(home);
  createSampleRepository(path, worktreePath, 1200);
  const [main, topic] = [realpathSync(path), realpathSync(worktreePath)];
  mkdirSync(join(home, "config", "quorvanta"), { recursive: true });
  writeFileSync(
    settingsPath(home),
    JSON.stringify({
      version: 2,
      lastRepository: main,
      recentPaths: [main, topic],
      openPaths: [main, topic],
      activeRepository: main,
    }),
  );
}

const titleText = (driver) =>
  driver.execute("return document.querySelector('.title-bar').textContent");

// "-v" keeps the diagnostics log on whatever the page's settings say.
const start = { prepare, args: ["-v"] };

runWindowTest("repository_view.mjs", start, async ({ driver, home, screenshotPath }) => {
  const topicPath = realpathSync(sampleRepositoryPaths(home).worktreePath);

  // The session comes back: two tabs in one group, the worktree nested.
  const tabs = await waitFor("the restored tabs", async () => {
    const found = await driver.execute(
      `return [...document.querySelectorAll('.tab-group')].map((group) =>
         [...group.querySelectorAll('.tab')].map((tab) =>
           tab.querySelector('.tab__name').textContent +
           (tab.classList.contains('tab--worktree') ? ' (worktree)' : '')))`,
    );
    return found.length > 0 ? found : undefined;
  });
  check(
    JSON.stringify(tabs) === JSON.stringify([["sample", "sample-topic (worktree)"]]),
    `the tabs read ${JSON.stringify(tabs)}`,
  );
  const title = await titleText(driver);
  check(title.includes("sample") && title.includes("main"), `the title bar reads ${title}`);

  // Switching to the worktree's tab shows it and saves the session.
  await driver.click(await driver.find("//div[contains(@class,'tab--worktree')]/button[@role='tab']"));
  await waitFor("the worktree's title", async () =>
    (await titleText(driver)).includes("topic") ? true : undefined,
  );
  await waitFor("the saved session", () => {
    const saved = JSON.parse(readFileSync(settingsPath(home), "utf8"));
    return saved.activeRepository === topicPath ? true : undefined;
  });

  // The worktree's history: its branch's newest commit carries the
  // checked-out label, "topic", five commits below main's newest.
  const headRow = await waitFor("the worktree branch's row", async () => {
    const row = await driver.execute(
      `const label = document.querySelector('.graph-row .label--head');
       const row = label && label.closest('.graph-row');
       return row && { label: label.textContent, subject: row.querySelector('.graph-row__text').textContent }`,
    );
    if (row?.label !== "topic") throw new Error(`the checked-out label reads ${row?.label}`);
    return row;
  });
  check(headRow.subject === subjectOf(1194), `the worktree branch's row reads ${headRow.subject}`);

  // Paging down reaches the first commit, and every commit is shown once.
  const commitCount = Number(
    execFileSync("git", ["-C", topicPath, "rev-list", "--all", "--count"], { encoding: "utf8" }),
  );
  const rowCount = await waitFor(
    "the last history page",
    async () => {
      const found = await driver.execute(
        `const scroller = document.querySelector('.history__scroller');
         scroller.scrollTop = scroller.scrollHeight;
         const last = [...scroller.querySelectorAll('.graph-row__text')].at(-1);
         return last && last.textContent === arguments[0] ? scroller.getAttribute('aria-rowcount') : null`,
        [subjectOf(0)],
      );
      return found ?? undefined;
    },
    600,
  );
  check(Number(rowCount) === commitCount, `the history shows ${rowCount} of ${commitCount} commits`);

  // Every page, the references and the status were read with the library.
  let found = {};
  const backends = await waitFor("the read backends in the diagnostics log", () => {
    found = readBackends(home);
    return ["history_records", "reference", "status"].every((kind) => found[kind]) ? found : undefined;
  }).catch((failure) => {
    const log = diagnosticsText(home);
    const keys = [...new Set(log.split("\n").map((line) => line.split(" ")[1]).filter(Boolean))];
    throw new Error(`${failure.message}: the log names ${keys.join(", ") || "nothing"}`);
  });
  for (const [kind, used] of Object.entries(backends)) {
    check(used.size === 1 && used.has("libgit2"), `the ${kind} reads used ${[...used].join(", ")}`);
  }

  // With nothing to review, the pane keeps to its narrowest and the subjects
  // get the room (at the screen's 1280 × 800).
  const layout = await driver.execute(
    `const box = (selector) => document.querySelector(selector).getBoundingClientRect();
     return { window: window.innerWidth, review: box('.review').width, subject: box('.history__subject').width,
              history: box('.history').width };`,
  );
  console.log(`layout: ${JSON.stringify(layout)}`);
  check(layout.review <= 282, `an empty review pane is ${layout.review} px wide`);
  // The subject shares the row with the graph, the line counts, the author,
  // the date and the id.
  check(layout.subject >= 0.3 * layout.history, `the subject column is ${layout.subject} of ${layout.history} px`);

  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("restored session, worktree tab, saved session, worktree history and paging, library reads, layout: passed");
});
