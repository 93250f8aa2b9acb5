// Merged pull requests in the real window, against a stand-in `gh` that
// answers with recorded GitHub answers: the inbox's author filter reaches
// the search, the viewer's merged pull request is marked with its merge
// commit and a closed one is not, and the repository's pull requests merged
// within some days are searched.
//
//   node hosting_merged.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { ghCalls, installGhStandIn } from "./gh_stand_in.mjs";
import { FIRST_PAGE_TITLES, MERGE_COMMIT, MERGED_PR, REPOSITORY, WINDOW_PR_TITLE, githubAnswers } from "./github_recording.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { CONSOLE, button, check, createRepository, element, git, openAtStart, openConsole, waitForText } from "./working_tree_fixture.mjs";

const INBOX = "//section[@aria-label='Pull request inbox']";

let standIn;

const start = {
  prepare: (home) => {
    const repository = createRepository(home, "garden", { "roses.txt": "red\n" });
    git(repository, ["remote", "add", "origin", `https://github.com/${REPOSITORY}.git`]);
    openAtStart(home, repository);
    standIn = installGhStandIn(home, githubAnswers);
  },
};

runWindowTest("hosting_merged.mjs", start, async ({ driver, screenshotPath }) => {
  await openConsole(driver);
  await driver.click(await button(driver, "GitHub", CONSOLE));
  await driver.click(await element(driver, "the inbox tab", "//button[@role='tab' and normalize-space(.)='Pull request inbox']"));
  await waitForText(driver, "the first inbox row", `${INBOX}//li[@data-pull-request]`, FIRST_PAGE_TITLES[0]);

  // The viewer's own closed pull requests: the author filter reaches the
  // search, and the merged one is marked with its merge commit.
  await driver.type(await element(driver, "the author filter", `${INBOX}//input[@aria-label='Authors']`), "me");
  await driver.click(await button(driver, "Closed", INBOX));
  const mergedRow = `${INBOX}//li[@data-pull-request='${REPOSITORY}#${MERGED_PR}']`;
  await waitForText(driver, "the merged marker", `${mergedRow}//span[@data-merged='${MERGE_COMMIT}']`, `merged ${MERGE_COMMIT.slice(0, 7)}`);
  await element(driver, "the closed, unmerged row", `${INBOX}//li[@data-pull-request='${REPOSITORY}#37']`);
  check((await driver.findAll(`li[data-pull-request='${REPOSITORY}#37'] [data-merged]`)).length === 0, "an unmerged closed pull request has no marker");
  const closedQuery = ghCalls(standIn).find((call) => call.includes("is:pr is:closed "));
  check(closedQuery !== undefined && closedQuery.includes("author:@me sort:updated-desc"), `the closed search is narrowed to the viewer (${closedQuery})`);
  check(ghCalls(standIn).filter((call) => call.includes("pullRequests(states: MERGED")).length === 1, "the repository's merged pull requests are read once");

  // The repository's pull requests merged within the last days.
  await driver.click(await element(driver, "the repository tab", "//button[@role='tab' and starts-with(normalize-space(.), \"This repository's pull requests\")]"));
  const MERGED = "//section[@aria-label='Merged pull requests']";
  await driver.click(await button(driver, "Search", MERGED));
  await waitForText(driver, "the pull request merged in the window", `${MERGED}//li[@data-merged-pull-request='36']`, WINDOW_PR_TITLE);
  const windowQuery = ghCalls(standIn).find((call) => call.includes("is:pr is:merged merged:"));
  check(
    /is:pr is:merged merged:\d{4}-\d{2}-\d{2}T00:00:00Z\.\.\d{4}-\d{2}-\d{2}T23:59:59Z sort:created-asc/.test(windowQuery ?? ""),
    `the search spans whole days (${windowQuery})`,
  );

  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("marked the merged pull request in the viewer's closed inbox and searched merged pull requests by days: passed");
});
