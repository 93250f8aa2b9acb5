// A repository with a FIFO where a read of it waits never holds up another
// one's reads, in the real window: "stalled" (its `.git/info/exclude` is a
// FIFO, as a repository that arrived as files can have it) and "neighbour"
// are open as tabs at the start. The stalled one keeps its tab and says
// which file it would wait on. Round after round the test shows one tab,
// then the other, each time asking the stalled one to read again (Reload,
// or F5 in its history); every round, a commit and a file made outside the
// neighbour appear in its history (F5) and in its working tree.
//
//   node neighbour_not_stalled.mjs <quorvanta executable> [screenshot.png] [--all-kinds]
//
// With --all-kinds seventeen stalled repositories stand beside the
// neighbour, one for each place a FIFO was found to hold reads: a loose
// reference, `.mailmap`, `refs/stash`, `refs/notes/commits`, a nested
// `.gitattributes`, a loose blob and `info/exclude`; a split index's shared
// index and `FETCH_HEAD` beside a remote; `.gitmodules` with a submodule, a
// submodule's `info/exclude`, `info/sparse-checkout`, a stopped rebase's
// `head-name`, another worktree's `HEAD`, `gitdir` and `locked`, and a split
// commit-graph layer.
//
// QUORVANTA_STALL_SECONDS sets how long the rounds go on (20 s, 10 s with
// --all-kinds, unless set;
// 600 for the ten-minute run). Exits 77 (CTest's skip code) when Xvfb or
// WebKitWebDriver is not installed.

import { execFileSync } from "node:child_process";
import { readdirSync, rmSync } from "node:fs";
import { basename, join } from "node:path";
import { runWindowTest } from "./webdriver.mjs";
import { commit, element, git, rowXpath, writeFiles } from "./actions_fixture.mjs";
import { createRepository, openAtStart } from "./working_tree_fixture.mjs";

const TAB = (name) => `//*[@role='tab' and .//span[contains(@class,'tab__name') and normalize-space(.)='${name}']]`;
const SHOWN_TAB = (name) => `${TAB(name)}[@aria-selected='true']`;
const REASON = (file) => `//*[contains(., '${file} is a FIFO')]`;
const RELOAD = "//section[contains(@class,'unreadable-repository')]//button[normalize-space(.)='Reload']";
const allKinds = process.argv.includes("--all-kinds");
// Fewer rounds beside seven stalled repositories, whose first reads take longer.
const seconds = Number(process.env.QUORVANTA_STALL_SECONDS ?? (allKinds ? "10" : "20"));
// The program's own reads are stopped sooner than in use, so that the one
// that only its bound stops (the nested attributes) says so within a round.
process.env.QUORVANTA_NO_PROGRESS_WINDOW_MS ??= "5000";

// Each kind: the repository's name, and where its FIFO goes (a path inside
// the repository), after what the repository needs around it. Nothing is
// searched ahead of a read: a FIFO that the start's reads (the stash list,
// the status) wait on is named at the start; the others are named by the
// read that waits on them (the history's, for `.mailmap`), and until one
// does, their history is shown. A loose branch is read only by a Git run
// that looks that name up; the library's listing passes over it.
const NAMED_AT_START = new Set(["stalled-stash", "stalled"]);
const KINDS = [
  {
    name: "stalled-reference",
    place: (path) => {
      git(path, ["branch", "topic"]);
      return ".git/refs/heads/topic";
    },
  },
  { name: "stalled-mailmap", place: () => ".mailmap" },
  { name: "stalled-stash", place: () => ".git/refs/stash" },
  { name: "stalled-notes", place: () => ".git/refs/notes/commits" },
  {
    name: "stalled-attributes",
    place: (path) => {
      execFileSync("mkdir", ["-p", join(path, "sub")]);
      commit(path, "Nested", { "sub/file.txt": "nested\n" });
      return "sub/.gitattributes";
    },
  },
  {
    name: "stalled-blob",
    place: (path) => {
      commit(path, "Blob", { "blob.txt": "a blob of its own\n" });
      const id = git(path, ["rev-parse", "HEAD:blob.txt"]).trim();
      return `.git/objects/${id.slice(0, 2)}/${id.slice(2)}`;
    },
  },
  { name: "stalled", place: () => ".git/info/exclude" },
];

// A submodule "sub" from a repository beside `path`, committed; the module's
// working file changed, so that a status reads into it.
function withSubmodule(path) {
  const module = createRepository(join(path, ".."), `${basename(path)}-module`, { "m.txt": "m\n" });
  git(path, ["-c", "protocol.file.allow=always", "submodule", "add", "-q", module, "sub"]);
  git(path, ["commit", "-q", "-m", "Add sub"]);
  writeFiles(join(path, "sub"), { "m.txt": "changed\n" });
}

// A second worktree beside `path`, locked; its folder in the Git folder.
function withWorktree(path) {
  const other = `${path}-other`;
  git(path, ["worktree", "add", "-q", "-b", "other", other]);
  git(path, ["worktree", "lock", other]);
  return `.git/worktrees/${basename(other)}`;
}

const fileIn = (path, folder, pattern) => {
  const found = readdirSync(join(path, folder)).filter((name) => pattern.test(name));
  if (found.length === 0) throw new Error(`no ${pattern} in ${folder}`);
  return `${folder}/${found[found.length - 1]}`;
};

KINDS.push(
  {
    name: "stalled-split-index",
    place: (path) => {
      git(path, ["update-index", "--split-index"]);
      return fileIn(path, ".git", /^sharedindex\./);
    },
  },
  {
    name: "stalled-fetch-head",
    place: (path) => {
      const remote = `${path}-remote.git`;
      execFileSync("git", ["clone", "-q", "--bare", path, remote]);
      git(path, ["remote", "add", "origin", remote]);
      git(path, ["fetch", "-q", "origin"]);
      return ".git/FETCH_HEAD";
    },
  },
  {
    name: "stalled-gitmodules",
    place: (path) => {
      withSubmodule(path);
      return ".gitmodules";
    },
  },
  {
    name: "stalled-module-exclude",
    place: (path) => {
      withSubmodule(path);
      return ".git/modules/sub/info/exclude";
    },
  },
  {
    name: "stalled-sparse",
    place: (path) => {
      git(path, ["sparse-checkout", "set", "--no-cone", "/still.txt"]);
      return ".git/info/sparse-checkout";
    },
  },
  {
    name: "stalled-rebase",
    place: (path) => {
      git(path, ["checkout", "-q", "-b", "topic"]);
      commit(path, "Topic", { "still.txt": "topic\n" });
      git(path, ["checkout", "-q", "main"]);
      commit(path, "Main", { "still.txt": "main\n" });
      git(path, ["checkout", "-q", "topic"]);
      // Stops at the conflict, leaving its state behind.
      try {
        git(path, ["rebase", "main"]);
      } catch {}
      return ".git/rebase-merge/head-name";
    },
  },
  { name: "stalled-worktree-head", place: (path) => `${withWorktree(path)}/HEAD` },
  { name: "stalled-worktree-gitdir", place: (path) => `${withWorktree(path)}/gitdir` },
  { name: "stalled-worktree-locked", place: (path) => `${withWorktree(path)}/locked` },
  {
    name: "stalled-graph-layer",
    place: (path) => {
      git(path, ["commit-graph", "write", "--reachable", "--split"]);
      commit(path, "Second", { "second.txt": "second\n" });
      git(path, ["commit-graph", "write", "--reachable", "--split=no-merge"]);
      return fileIn(path, ".git/objects/info/commit-graphs", /\.graph$/);
    },
  },
);

let stalled = [];
let neighbour;

const setup = {
  prepare: (home) => {
    const kinds = allKinds ? KINDS : KINDS.filter((kind) => kind.name === "stalled");
    stalled = kinds.map((kind) => {
      const path = createRepository(home, kind.name, { "still.txt": "still\n" });
      const file = kind.place(path);
      execFileSync("mkdir", ["-p", join(path, file, "..")]);
      rmSync(join(path, file), { force: true });
      execFileSync("mkfifo", [join(path, file)]);
      return { name: kind.name, path, file };
    });
    neighbour = createRepository(home, "neighbour", { "busy.txt": "busy\n" });
    openAtStart(home, ...stalled.map((entry) => entry.path), neighbour);
  },
};

// With more tabs than the strip shows, the strip is scrolled to the tab
// first, as a user would.
const showTab = async (driver, name) => {
  const tab = await element(driver, `the ${name} tab`, TAB(name));
  await driver.execute(
    `document.evaluate(${JSON.stringify(TAB(name))}, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null)` +
      ".singleNodeValue?.scrollIntoView({ block: 'nearest', inline: 'nearest' });",
  );
  await driver.click(tab);
  await element(driver, `the ${name} tab shown`, SHOWN_TAB(name));
};

// A repository whose history could be read and whose status was stopped
// says why in its working-tree view; one that could not be read at all says
// it where its history would be.
const UNREAD = "//div[contains(@class,'uncommitted-row')] | //section[contains(@class,'unreadable-repository')]";
const showWhy = async (driver, name) => {
  const shown = await element(driver, `where ${name} says why it could not be read`, UNREAD);
  if ((await driver.find(RELOAD).catch(() => undefined)) === undefined) await driver.click(shown);
};

// Asks the shown stalled repository to read again: Reload where it could
// not be read at all, F5 where its history is shown.
const readAgain = async (driver) => {
  const reload = await driver.find(RELOAD).catch(() => undefined);
  if (reload) await driver.click(reload);
  else await driver.execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F5' }));");
};

runWindowTest("neighbour_not_stalled.mjs", setup, async ({ driver, screenshotPath }) => {
  // The start shows every tab, the neighbour's read, each stalled one with
  // the file it would wait on.
  await element(driver, "the neighbour's tab", TAB("neighbour"));
  for (const entry of stalled) {
    await showTab(driver, entry.name);
    if (!NAMED_AT_START.has(entry.name)) {
      const reason = REASON(join(entry.path, entry.file));
      await element(driver, `${entry.name}'s history or its reason naming ${entry.file}`, `${rowXpath("Start")} | ${reason}`);
      continue;
    }
    await showWhy(driver, entry.name);
    await element(driver, `${entry.name}'s reason naming ${entry.file}`, REASON(join(entry.path, entry.file)));
  }

  const started = Date.now();
  let round = 0;
  while (round < 2 || Date.now() - started < seconds * 1000) {
    round += 1;
    const entry = stalled[round % stalled.length];
    await showTab(driver, entry.name);
    await readAgain(driver);
    await showTab(driver, "neighbour");
    commit(neighbour, `Round ${round}`, { "busy.txt": `busy ${round}\n` });
    writeFiles(neighbour, { [`loose-${round}.txt`]: `${round}\n` });
    await driver.execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F5' }));");
    await element(driver, `round ${round}'s commit in the neighbour's history`, rowXpath(`Round ${round}`));
    await driver.click(await element(driver, "the neighbour's changes", "//div[contains(@class,'uncommitted-row')]"));
    await element(driver, `round ${round}'s file in the neighbour's changes`, `//li[@data-list='untracked' and @data-path='loose-${round}.txt']`);
  }
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  const what = allKinds ? `${stalled.length} repositories with FIFOs` : "a repository with a FIFO ignore file";
  console.log(`the neighbour answered ${round} rounds in ${Math.round((Date.now() - started) / 1000)} s beside ${what}: passed`);
});
