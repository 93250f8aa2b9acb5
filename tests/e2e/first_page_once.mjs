// Opening a repository shaped like a real one — a long history with many
// tags, local branches that track branches of the remote and lack some of
// their commits, an untracked build folder that makes the status read take
// a while — reads the history's first page once: the page waits for the
// reference listing that says which upstreams it pins, even when a status
// check lists the references again meanwhile. A later change outside (an
// upstream moved) reads it again. The diagnostics log counts the page reads.
//
//   node first_page_once.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { execFileSync } from "node:child_process";
import { appendFileSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { historyPageReads, waitFor } from "./harness.mjs";
import { PATIENCE, check, git } from "./actions_fixture.mjs";
import { addLongHistory, createRemotePair, until } from "./remote_pair_fixture.mjs";
import { runWindowTest } from "./webdriver.mjs";

const COMMITS = 3000;
const TRACKED_BRANCHES = 60;
const UNTRACKED_FILES = 5000;

let ids = [];

function prepare(home) {
  const { repository } = createRemotePair(home, "tracked", { "README.md": "start\n" });
  addLongHistory(repository, COMMITS);
  ids = git(repository, ["rev-list", "--reverse", "HEAD"]).trim().split("\n");
  // main lacks the last 9 commits of origin/main; every other branch lacks 7 of its upstream's.
  git(repository, ["reset", "-q", "--hard", ids.at(-10)]);
  const updates = [`update refs/remotes/origin/main ${ids.at(-1)}\n`];
  const config = [];
  for (let branch = 0; branch < TRACKED_BRANCHES; branch += 1) {
    const at = Math.floor((branch * (ids.length - 20)) / TRACKED_BRANCHES);
    updates.push(`create refs/heads/b${branch} ${ids[at]}\n`, `create refs/remotes/origin/b${branch} ${ids[at + 7]}\n`);
    config.push(`[branch "b${branch}"]\n\tremote = origin\n\tmerge = refs/heads/b${branch}\n`);
  }
  for (let tag = 0; tag < ids.length; tag += 3) updates.push(`create refs/tags/v${tag} ${ids[tag]}\n`);
  execFileSync("git", ["-C", repository, "update-ref", "--stdin"], { input: updates.join("") });
  appendFileSync(join(repository, ".git", "config"), config.join(""));
  for (let folder = 0; folder < UNTRACKED_FILES / 100; folder += 1) {
    mkdirSync(join(repository, "build", `f${folder}`), { recursive: true });
    for (let file = 0; file < 100; file += 1) writeFileSync(join(repository, "build", `f${folder}`, `o${file}`), "");
  }
}

runWindowTest("first_page_once.mjs", { prepare, args: ["-v"] }, async ({ driver, home }) => {
  // The first page pins origin/main: its newest commit, which main lacks, is the top row.
  let topRow = null;
  await waitFor("origin/main's newest commit as the top row", async () => {
    topRow = await driver.execute("return document.querySelector('[role=row][data-commit]')?.dataset.commit ?? null");
    return topRow === ids.at(-1) ? true : undefined;
  }, PATIENCE).catch((failure) => {
    throw new Error(`${failure.message}: the top row is ${topRow}`);
  });
  // The status checks after opening have listed the references by now.
  await sleep(3000);
  check(historyPageReads(home) === 1, `the history's first page was read ${historyPageReads(home)} times on opening`);

  // An upstream moved outside: the next check reads the history again.
  git(join(home, "tracked"), ["update-ref", "refs/remotes/origin/b0", ids[20]]);
  await until("the history read again after origin/b0 moved", () => historyPageReads(home) === 2);
  console.log("first page read once on opening, again after an upstream moved: passed");
});
