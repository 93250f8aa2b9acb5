// Lost commits in the real window are exact at any depth: a commit that a
// reflog names and that lies far down a branch whose commit dates run
// backwards is still on the branch and is not listed; a commit left behind
// by a reset is.
//
//   node lost_commits_exact.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { execFileSync } from "node:child_process";
import { mkdirSync, realpathSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { PATIENCE, git, openAtStart, writeFiles } from "./working_tree_fixture.mjs";

const SECTION = "//section[@aria-label='Lost commits']";

// Twenty-two commits on main; from the eleventh on, each is dated long
// before its parent, so a walk in date order meets the old ones late.
function backwardDatedHistory(path) {
  let stream = "";
  for (let index = 0; index < 22; index++) {
    const message = `c${index}`;
    const time = index < 10 ? 1_700_000_000 + index * 100 : 1_600_000_000 + index;
    stream += `commit refs/heads/main\ncommitter Ada <ada@example.com> ${time} +0000\n`;
    stream += `data ${message.length}\n${message}\n`;
  }
  execFileSync("git", ["-C", path, "fast-import", "--quiet"], { input: stream });
}

const setup = {
  prepare: (home) => {
    const path = join(realpathSync(home), "quarry");
    mkdirSync(path);
    execFileSync("git", ["init", "-q", "-b", "main", path]);
    git(path, ["config", "user.name", "Ada Lovelace"]);
    git(path, ["config", "user.email", "ada@example.com"]);
    backwardDatedHistory(path);
    git(path, ["reset", "-q", "--hard", "main"]);
    // HEAD's reflog names main~12 (c9), which main still reaches.
    git(path, ["checkout", "-q", "--detach", "main~12"]);
    git(path, ["checkout", "-q", "main"]);
    // The shape that fools a walk stopped early: Git's own quick answer
    // calls c9 unreachable although main reaches it.
    const deep = git(path, ["rev-parse", "main~12"]).trim();
    if (!git(path, ["rev-list", "--reflog", "--not", "--all"]).includes(deep)) {
      throw new Error("the fixture no longer has a reachable commit that a walk stopped early calls lost");
    }
    writeFiles(path, { "left.txt": "behind\n" });
    git(path, ["add", "left.txt"]);
    git(path, ["commit", "-q", "-m", "Left behind"]);
    git(path, ["reset", "-q", "--hard", "HEAD~1"]);
    openAtStart(home, path);
  },
};

runWindowTest("lost_commits_exact.mjs", setup, async ({ driver, screenshotPath }) => {
  await waitFor("the history", () => driver.find("//div[contains(@class,'graph-row')][.//text()[.='c21']]"), PATIENCE);
  const head = `${SECTION}/button[contains(@class,'reference-section__head')]`;
  await driver.click(await waitFor("the Lost commits section", () => driver.find(head), PATIENCE));
  await waitFor("the Lost commits section open", () => driver.find(`${head}[@aria-expanded='true']`), PATIENCE);
  const listed = await waitFor(
    "the lost commits listed",
    async () => {
      const subjects = await driver.execute(
        `return Array.from(document.querySelectorAll("section[aria-label='Lost commits'] li[data-lost] .reference__text"), (node) => node.textContent);`,
      );
      return subjects.length > 0 ? subjects : undefined;
    },
    PATIENCE,
  );
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  if (JSON.stringify(listed) !== JSON.stringify(["Left behind"])) {
    throw new Error(`the lost commits read ${JSON.stringify(listed)}, wanted only "Left behind"`);
  }
  console.log("lost commits list only what no branch reaches, at any depth: passed");
});
