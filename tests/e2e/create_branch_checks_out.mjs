// "Create and check out" in the real window from a start point that is not
// HEAD: a branch made from a tag in the sidebar is created there and checked
// out, with the local change carried along. The repository has a local bare
// remote that a colleague's clone pushes to.
//
//   node create_branch_checks_out.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { runWindowTest } from "./webdriver.mjs";
import { answerQuestion, check, chooseMenuItem, commit, confirmQuestion, element, git, openMenu, rowXpath, writeFiles } from "./actions_fixture.mjs";
import { createRemotePair, headBranch, pushFromColleague, until } from "./remote_pair_fixture.mjs";

const sidebarTag = (name) => `//li[@data-reference='refs/tags/${name}']/button[contains(@class,'reference__name')]`;

let repository;
let release;

const setup = {
  prepare: (home) => {
    let other;
    ({ repository, other } = createRemotePair(home, "forge", { "forge.txt": "anvil\n" }));
    release = git(repository, ["rev-parse", "HEAD"]).trim();
    git(repository, ["tag", "v1"]);
    pushFromColleague(other, "main", "Bellows", { "bellows.txt": "air\n" });
    git(repository, ["pull", "-q", "--ff-only"]);
    commit(repository, "Hammer", { "forge.txt": "anvil\nhammer\n" });
    writeFiles(repository, { "notes.txt": "untracked note\n" });
  },
};

runWindowTest("create_branch_checks_out.mjs", setup, async ({ driver, screenshotPath }) => {
  await element(driver, "the newest commit", rowXpath("Hammer"));
  await openMenu(driver, "v1 in the sidebar", sidebarTag("v1"));
  await chooseMenuItem(driver, "Create branch here…");
  await answerQuestion(driver, "hotfix");
  await confirmQuestion(driver, "Create and check out");

  // HEAD moves before the carried changes come back from their stash.
  await until("hotfix checked out with the local change back", () =>
    headBranch(repository) === "hotfix" && existsSync(join(repository, "notes.txt")),
  );
  check(git(repository, ["rev-parse", "HEAD"]).trim() === release, "hotfix is not at v1");
  check(readFileSync(join(repository, "notes.txt"), "utf8") === "untracked note\n", "the local change was not carried over");
  await element(driver, "hotfix marked current", "//li[contains(@class,'reference--current') and @data-reference='refs/heads/hotfix']");
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("a branch created from a tag is checked out: passed");
});
