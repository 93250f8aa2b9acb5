// The GitHub views of the console in the real window, against a stand-in
// `gh` that answers with recorded GitHub answers: the Actions view lists the
// runs, a failed run shows its jobs and steps, the failed job's long log
// shows its end, the failed jobs are re-run and a running run is cancelled,
// the run-workflow form checks and sends the workflow's inputs, and the new
// pull-request form compares the branches and opens a draft;
// a run's workflow file and the reusable workflow it calls show when asked
// for; the pull-request inbox shows states, reviewers, coloured labels and
// how far each pull request is behind its target, loads its next page, opens
// a pull request with its thread and files, and narrows to one role
// (merged pull requests: hosting_merged.mjs).
//
//   node hosting.mjs <quorvanta executable> [inbox-screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { waitFor } from "./harness.mjs";
import { ghCalls, ghInput, installGhStandIn } from "./gh_stand_in.mjs";
import {
  BEHIND,
  CHANGED_LINE,
  CREATE,
  DISPATCH,
  FAILED_JOB,
  FAILED_RUN,
  FIRST_PAGE_TITLES,
  LAST_LOG_LINE,
  REPOSITORY,
  REUSABLE_LINE,
  REUSABLE_PATH,
  RUNNING_RUN,
  SECOND_PAGE_TITLE,
  THREAD_COMMENT,
  githubAnswers,
} from "./github_recording.mjs";
import { runWindowTest } from "./webdriver.mjs";
import {
  CONSOLE,
  PATIENCE,
  button,
  check,
  createRepository,
  element,
  git,
  openAtStart,
  openConsole,
  textAt,
  waitForText,
  writeFiles,
} from "./working_tree_fixture.mjs";

const RUN_PANE = "//section[@aria-label='Workflow run']";
const LOG = "//section[@aria-label='Job log']";
const INBOX = "//section[@aria-label='Pull request inbox']";

let standIn;

const start = {
  prepare: (home) => {
    const repository = createRepository(home, "garden", { "roses.txt": "red\n" });
    git(repository, ["remote", "add", "origin", `https://github.com/${REPOSITORY}.git`]);
    // As if fetched: GitHub's main is the local one; the branch dawn changes a file.
    git(repository, ["update-ref", "refs/remotes/origin/main", "main"]);
    git(repository, ["checkout", "-q", "-b", "dawn"]);
    writeFiles(repository, { "roses.txt": "crimson\n" });
    git(repository, ["commit", "-q", "-am", "Crimson roses"]);
    openAtStart(home, repository);
    standIn = installGhStandIn(home, githubAnswers);
  },
};

// Waits until the stand-in has been called with `args`.
const calledWith = (args) =>
  waitFor(`gh ${args}`, () => (ghCalls(standIn).includes(args) ? true : undefined), PATIENCE).catch((failure) => {
    throw new Error(`${failure.message} (calls: ${JSON.stringify(ghCalls(standIn))})`);
  });

const rowsText = (driver, xpath) =>
  driver.execute(
    "const found = document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null); return Array.from({ length: found.snapshotLength }, (_, at) => found.snapshotItem(at).textContent);",
    [xpath],
  );

runWindowTest("hosting.mjs", start, async ({ driver, screenshotPath }) => {
  await openConsole(driver);
  await driver.click(await button(driver, "GitHub", CONSOLE));

  // The Actions view: the runs of both workflows, newest first.
  const runRows = "//section[@aria-label='Workflow runs']//li[@data-run]";
  await element(driver, "the run rows", `${runRows}[@data-run='${FAILED_RUN}']`);
  const runs = await rowsText(driver, runRows);
  check(runs.length === 3, `three runs are listed (${JSON.stringify(runs)})`);
  check(runs[0].startsWith("in progressRelease") && runs[1].startsWith("failureCI"), `runs newest first with their states (${JSON.stringify(runs)})`);

  // The failed run: its jobs and steps.
  await driver.click(await element(driver, "the failed run", `${runRows}[@data-run='${FAILED_RUN}']//button`));
  await waitForText(driver, "the failed job's steps", `${RUN_PANE}//li[@data-job='${FAILED_JOB}']`, "Run tests");
  await waitForText(driver, "the passed job", `${RUN_PANE}//li[@data-job='7001']`, "success");

  // Its log: the end of a long log, colour codes gone, the failure in view.
  await driver.click(await button(driver, "Log", `${RUN_PANE}//li[@data-job='${FAILED_JOB}']`));
  await calledWith(`run view ${FAILED_RUN} --job ${FAILED_JOB} --log --repo ${REPOSITORY}`);
  await waitForText(driver, "the log's last line", `${LOG}//pre`, LAST_LOG_LINE);
  await element(driver, "the note that only the end is shown", `${LOG}//p[@role='note'][contains(., 'only its end is shown')]`);
  const log = await textAt(driver, `${LOG}//pre`);
  check(!log.includes("test line 1 ") && log.includes("test line 6000 ok"), "the log pane holds the end of the log, without its start");
  check(!log.includes("\u001b"), "colour codes are taken out of the log");
  const scrolledToEnd = await driver.execute(
    "const pre = document.querySelector('.hosting-log__text'); return pre.scrollTop + pre.clientHeight >= pre.scrollHeight - 2;",
  );
  check(scrolledToEnd, "the log is scrolled to its end");

  // The run's workflow file is read only when its tab is opened, with the
  // reusable workflow of this repository it calls.
  const WORKFLOW_FILE_READ = `api repos/${REPOSITORY}/contents/.github/workflows/ci.yml?ref=0123456789abcdef0123456789abcdef01234567 -H Accept: application/vnd.github.raw+json`;
  check(!ghCalls(standIn).includes(WORKFLOW_FILE_READ), "the workflow file is not read before its tab is opened");
  await driver.click(await element(driver, "the Workflow file tab", `${RUN_PANE}//button[@role='tab' and normalize-space(.)='Workflow file']`));
  await waitForText(driver, "the workflow file", `${RUN_PANE}//section[@aria-label='Workflow file']`, `uses: ${REUSABLE_PATH}`);
  await waitForText(driver, "the reusable workflow", `${RUN_PANE}//section[@data-reusable='${REUSABLE_PATH}']`, REUSABLE_LINE);
  check((await driver.findAll(`section[data-reusable]`)).length === 1, "only the repository's own reusable workflow is shown");
  await driver.click(await element(driver, "the Jobs tab", `${RUN_PANE}//button[@role='tab' and normalize-space(.)='Jobs']`));

  // Re-run the failed jobs: GitHub is asked and the view says so.
  await driver.click(await button(driver, "Re-run failed", RUN_PANE));
  await calledWith(`api --include -X POST repos/${REPOSITORY}/actions/runs/${FAILED_RUN}/rerun-failed-jobs`);
  await waitForText(driver, "the re-run notice", `${RUN_PANE}//p[@role='status']`, "Re-run of the failed jobs requested.");
  check((await driver.findAll(".hosting-run-details .error-text")).length === 0, "the re-run shows no error");

  // The running run can be cancelled, not re-run.
  await driver.click(await element(driver, "the running run", `${runRows}[@data-run='${RUNNING_RUN}']//button`));
  await waitForText(driver, "the running job", `${RUN_PANE}//li[@data-job='7003']`, "in progress");
  const rerunDisabled = await driver.attribute(await element(driver, "Re-run", `${RUN_PANE}//button[normalize-space(.)='Re-run']`), "disabled");
  check(rerunDisabled !== null, "a running run cannot be re-run");
  await driver.click(await button(driver, "Cancel run", RUN_PANE));
  await calledWith(`api --include -X POST repos/${REPOSITORY}/actions/runs/${RUNNING_RUN}/cancel`);
  await waitForText(driver, "the cancel notice", `${RUN_PANE}//p[@role='status']`, "Cancellation requested.");

  // The run-workflow form, built from the CI workflow's inputs: a required
  // input left empty is refused before GitHub is asked; filled in, the run
  // starts on the default branch with the inputs' defaults.
  await driver.click(await element(driver, "the CI workflow", "//select[@aria-label='Workflow']/option[normalize-space(.)='CI']"));
  await driver.click(await button(driver, "Run workflow…", "//section[@aria-label='Workflow runs']"));
  const FORM = "//form[@role='dialog' and @aria-label='Run workflow']";
  await element(driver, "the version field", `${FORM}//label[@data-input='version']//input`);
  await element(driver, "the channel choice", `${FORM}//label[@data-input='channel']//select/option[@value='beta']`);
  await element(driver, "the dry-run box", `${FORM}//label[@data-input='dry-run']//input[@type='checkbox']`);
  await driver.click(await button(driver, "Run workflow", FORM));
  await waitForText(driver, "the missing version", `${FORM}//label[@data-input='version']`, "Required.");
  check(!ghCalls(standIn).includes(DISPATCH), "nothing is dispatched while a required input is empty");
  await driver.type(await element(driver, "the version field", `${FORM}//label[@data-input='version']//input`), "1.2.0");
  await driver.click(await button(driver, "Run workflow", FORM));
  // The fixture's remote cannot be asked whether it has main's commit: the
  // form says so, and runs only when told to go without the check.
  await waitForText(driver, "the failed push check", `${FORM}//pre[contains(@class,'error-text')]`, "Could not check whether origin has main at its current commit");
  check(!ghCalls(standIn).includes(DISPATCH), "the run was dispatched although the push check failed");
  await driver.click(await button(driver, "Run without checking", FORM));
  await calledWith(DISPATCH);
  // Closed once `gh` has answered, so its input is all there.
  await waitFor("the form closed", async () => ((await driver.findAll("form[aria-label='Run workflow']")).length === 0 ? true : undefined), PATIENCE);
  const dispatched = ghInput(standIn, ghCalls(standIn).indexOf(DISPATCH) + 1);
  check(dispatched === '{"inputs":{"channel":"beta","dry-run":true,"version":"1.2.0"},"ref":"main"}', `the dispatch body (${dispatched})`);
  await waitForText(driver, "the started run's notice", "//p[contains(@class,'hosting-status')]", "GitHub accepted the run of CI.");

  // The new pull-request form: from the checked-out branch into the default
  // one, with what the branches differ in; the issue it closes goes into the
  // description.
  await driver.click(await button(driver, "New pull request…", CONSOLE));
  const NEW = "//form[@role='dialog' and @aria-label='New pull request']";
  await element(driver, "the target branch", `${NEW}//select[@aria-label='Target branch']/option[@value='main']`);
  check((await driver.execute("return document.querySelector(\"select[aria-label='Source branch']\").value;")) === "dawn", "the source is the checked-out branch");
  await waitForText(driver, "the compared file", `${NEW}//div[@aria-label='Comparison']`, "roses.txt");
  await driver.type(await element(driver, "the title", `${NEW}//label[contains(., 'Title')]//input`), "Crimson at dawn");
  await driver.type(await element(driver, "the closed issues", `${NEW}//label[contains(., 'Closes issues')]//input`), "#12");
  await driver.click(await element(driver, "the draft box", `${NEW}//label[contains(., 'Draft')]//input`));
  await driver.click(await button(driver, "Create draft", NEW));
  await waitForText(driver, "the opened pull request", "//p[contains(@class,'hosting-status')]", "Opened pull request #43.");
  const created = ghInput(standIn, ghCalls(standIn).indexOf(CREATE) + 1);
  check(created === '{"base":"main","body":"Closes #12","draft":true,"head":"dawn","title":"Crimson at dawn"}', `the creation body (${created})`);

  // The inbox: the first page with check and review states, reviewers and labels.
  await driver.click(await element(driver, "the inbox tab", "//button[@role='tab' and normalize-space(.)='Pull request inbox']"));
  const inboxRows = `${INBOX}//li[@data-pull-request]`;
  await waitForText(driver, "the first inbox row", inboxRows, FIRST_PAGE_TITLES[0]);
  const first = `${INBOX}//li[@data-pull-request='${REPOSITORY}#41']`;
  await waitForText(driver, "the approval", first, "approved");
  await element(driver, "the approving reviewer's chip", `${first}//span[contains(@class,'hosting-chip') and normalize-space(.)='bob']`);
  const label = await element(driver, "the garden label", `${first}//span[contains(@class,'hosting-label') and normalize-space(.)='garden']`);
  const labelStyle = await driver.attribute(label, "style");
  check(/background(-color)?: (#0e8a16|rgb\(14, 138, 22\))/.test(labelStyle), `the label has its own colour (${labelStyle})`);
  await waitForText(driver, "the failing checks", `${INBOX}//li[@data-pull-request='${REPOSITORY}#40']`, "checks failure");
  // How far each open pull request is behind its target, and its unresolved comments.
  await waitForText(driver, "how far #41 is behind main", `${first}//span[@data-behind]`, `behind by ${BEHIND}`);
  await waitForText(driver, "#41's unresolved comments", `${first}//span[@data-unresolved]`, "2 unresolved comments");
  check(
    (await driver.findAll(`li[data-pull-request='${REPOSITORY}#40'] [data-behind]`)).length === 0,
    "a pull request whose target is gone says nothing about being behind",
  );
  await element(driver, "Load more", `${INBOX}//button[normalize-space(.)='Load more']`);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  // The next page continues the list from the cursor the first one gave.
  await driver.click(await button(driver, "Load more", INBOX));
  await waitForText(driver, "the second page's row", `${INBOX}//li[@data-pull-request='${REPOSITORY}#39']`, SECOND_PAGE_TITLE);
  const queries = ghCalls(standIn).filter((call) => call.startsWith("api graphql") && call.includes("viewer { login"));
  check(
    queries.length === 2 && queries[1].includes('after: "as-1"') && !queries[1].includes("authored: search"),
    `the second page continued from the first page's cursor (${queries.length} queries)`,
  );
  const titles = (await rowsText(driver, inboxRows)).length;
  check(titles === 3, `three pull requests after two pages (${titles})`);
  check((await driver.findAll(`.hosting-inbox__foot button`)).length === 0, "no further page is offered");

  // A pull request's details: its description, reviewer, unresolved thread
  // and the issue it closes; its files through the diff view.
  await driver.click(await element(driver, "the first pull request", `${first}//button[contains(@class,'hosting-pr__title')]`));
  const DETAILS = "//article[@aria-label='Pull request']";
  await waitForText(driver, "the description", DETAILS, "Waters the roses before the sun is up.");
  await waitForText(driver, "the unresolved thread", `${DETAILS}//section[contains(@class,'hosting-thread')]`, THREAD_COMMENT);
  await waitForText(driver, "the closed issue", DETAILS, "#12 Roses look pale");
  await waitForText(driver, "how far the base moved", DETAILS, "2 behind main");
  await driver.click(await element(driver, "the Files tab", `${DETAILS}//button[@role='tab' and normalize-space(.)='Files']`));
  await waitForText(driver, "the changed line", `${DETAILS}//div[@aria-label='Changes of roses.txt']`, CHANGED_LINE);
  const patchLines = await rowsText(driver, `${DETAILS}//div[@aria-label='Changes of roses.txt']//div[contains(@class,'patch-line--addition')]`);
  check(patchLines.some((text) => text.includes("crimson")), `the added line is marked as added (${JSON.stringify(patchLines)})`);

  // Narrowed to what is assigned to the viewer.
  await driver.click(await element(driver, "the role Assigned to me", `${INBOX}//select[@aria-label='Role']/option[@value='assigned']`));
  await waitFor("only the assigned pull requests", async () => ((await rowsText(driver, inboxRows)).length === 2 ? true : undefined), PATIENCE);
  const assigned = await rowsText(driver, inboxRows);
  check(assigned.every((text) => !text.includes(FIRST_PAGE_TITLES[0])), `the authored one is left out (${JSON.stringify(assigned)})`);

  console.log(
    "listed runs, showed a failed run's jobs, the end of its log and its workflow files, re-ran and cancelled, paged, compared and narrowed the inbox: passed",
  );
});
