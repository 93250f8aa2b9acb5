// The GitHub views of the console in the real window when the GitHub CLI has
// no account signed in: the Actions view and the pull-request inbox each say
// that gh is not signed in and how to sign in, not that GitHub cannot be
// reached, and the inbox shows that once, not under a second message about
// the repository. The stand-in `gh` answers the inbox's query as a signed-out
// gh does (exit status 4, its sign-in hint on standard error), the REST reads
// as a signed-out gh that speaks of the network, and the status question
// with no account.
//
//   node hosting_signed_out.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { waitFor } from "./harness.mjs";
import { installGhStandIn } from "./gh_stand_in.mjs";
import { REPOSITORY } from "./github_recording.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { CONSOLE, PATIENCE, button, createRepository, git, openAtStart, openConsole, textAt } from "./working_tree_fixture.mjs";

const SIGNED_OUT = "GitHub CLI is not signed in. Sign in with `gh auth login`, then retry.";
const GH_SIGNED_OUT_HINT =
  "To get started with GitHub CLI, please run:  gh auth login\n" +
  "Alternatively, populate the GH_TOKEN environment variable with a GitHub API authentication token.\n";

const start = {
  prepare: (home) => {
    const repository = createRepository(home, "garden", { "roses.txt": "red\n" });
    git(repository, ["remote", "add", "origin", `https://github.com/${REPOSITORY}.git`]);
    openAtStart(home, repository);
    installGhStandIn(home, [
      { glob: "auth\\ status*", out: '{"hosts":{}}' },
      { glob: "api\\ repos/*", out: "", err: "error connecting to api.github.com\n", status: 1 },
      { glob: "*", out: "", err: GH_SIGNED_OUT_HINT, status: 4 },
    ]);
  },
};

// The error a view shows, once it reads `SIGNED_OUT` whole.
const signedOutIn = (driver, what, xpath) =>
  waitFor(what, async () => ((await textAt(driver, xpath)) === SIGNED_OUT ? true : undefined), PATIENCE).catch(
    async (failure) => {
      throw new Error(`${failure.message}: it reads ${JSON.stringify(await textAt(driver, xpath))}`);
    },
  );

runWindowTest("hosting_signed_out.mjs", start, async ({ driver, screenshotPath }) => {
  await openConsole(driver);
  await driver.click(await button(driver, "GitHub", CONSOLE));
  await signedOutIn(driver, "the Actions view saying gh is not signed in", `${CONSOLE}//pre[contains(@class,'error-text')]`);
  await driver.click(await button(driver, "Pull request inbox", CONSOLE));
  await signedOutIn(
    driver,
    "the inbox saying gh is not signed in",
    "//section[@aria-label='Pull request inbox']//pre[contains(@class,'error-text')]",
  );
  const shown = await driver.execute(
    "const found = document.evaluate(arguments[0], document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);" +
      "return Array.from({ length: found.snapshotLength }, (_, at) => found.snapshotItem(at).textContent);",
    [`${CONSOLE}//pre[contains(@class,'error-text')]`],
  );
  if (shown.length !== 1) throw new Error(`the inbox view shows ${shown.length} messages: ${JSON.stringify(shown)}`);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("a signed-out gh is named as such in the Actions view and the inbox: passed");
});
