// What a repository's state is as Git says it and as the window shows it, for
// the random session: the checked-out branch (the sidebar's marked branch),
// the number of stashes (the Stashes section's count), the uncommitted files
// (the counts on the "Uncommitted changes" row, and the change lists while
// the working-tree view is open) and the HEAD commit (the history row that
// carries the checked-out branch's label).

import { execFileSync } from "node:child_process";

// Git as a user runs it in `repository`: none of the test's GIT_* variables,
// no system configuration, `home` as its home. Answers { ok, out, err }.
export function gitRunner(repository, home) {
  const environment = Object.fromEntries(Object.entries(process.env).filter(([name]) => !name.startsWith("GIT_")));
  Object.assign(environment, { HOME: home, GIT_CONFIG_NOSYSTEM: "1" });
  delete environment.XDG_CONFIG_HOME;
  return (args, input) => {
    try {
      const out = execFileSync("git", ["-C", repository, ...args], {
        encoding: "utf8",
        input,
        maxBuffer: 1 << 28,
        stdio: ["pipe", "pipe", "pipe"],
        env: environment,
      });
      return { ok: true, out, err: "" };
    } catch (failure) {
      return { ok: false, out: failure.stdout ?? "", err: String(failure.stderr ?? failure.message).trim() };
    }
  };
}

const UNMERGED = new Set(["DD", "AU", "UD", "UA", "DU", "AA", "UU"]);

// The status entries of `git status --porcelain -z` in the window's four lists.
function changeLists(porcelain) {
  const lists = { conflicted: [], staged: [], unstaged: [], untracked: [] };
  const fields = porcelain.split("\0");
  for (let index = 0; index < fields.length; index += 1) {
    const field = fields[index];
    if (field.length < 4) continue;
    const code = field.slice(0, 2);
    const path = field.slice(3);
    // A rename or copy names its source in the next field.
    if (code[0] === "R" || code[0] === "C") index += 1;
    if (code === "!!") continue;
    if (code === "??") lists.untracked.push(path);
    else if (UNMERGED.has(code)) lists.conflicted.push(path);
    else {
      if (code[0] !== " ") lists.staged.push(path);
      if (code[1] !== " ") lists.unstaged.push(path);
    }
  }
  for (const list of Object.values(lists)) list.sort();
  return lists;
}

// Git's state, read without taking the index lock (a status that refreshes
// the index would race the window's own staging).
export function gitState(git) {
  const read = (args) => {
    const answer = git(["--no-optional-locks", ...args]);
    if (!answer.ok && args[0] !== "symbolic-ref") throw new Error(`git ${args.join(" ")}: ${answer.err}`);
    return answer.out;
  };
  const branch = read(["symbolic-ref", "-q", "HEAD"]).trim() || null;
  return {
    branch,
    head: read(["rev-parse", "HEAD"]).trim(),
    stashes: read(["stash", "list", "--format=%H"]).split("\n").filter(Boolean).length,
    lists: changeLists(read(["status", "--porcelain=v1", "-z", "--untracked-files=all"])),
    branches: read(["for-each-ref", "--format=%(refname) %(objectname)", "refs/heads"]).trim(),
  };
}

// Everything an action may change: when it differs, Git did something.
export const fingerprint = (state) => JSON.stringify(state);

// The window's state, read from the page in one script. With no row carrying
// the checked-out branch's label in view, the history is scrolled to its top,
// where the next read finds it.
const WINDOW_STATE = `
const current = document.querySelector("section[aria-label='Branches'] li.reference--current");
const count = document.querySelector("section[aria-label='Stashes'] .reference-section__count");
const row = document.querySelector(".uncommitted-row");
const chosen = row !== null && row.classList.contains("is-selected");
const lists = { conflicted: [], staged: [], unstaged: [], untracked: [] };
for (const item of document.querySelectorAll(".change-lists li[data-list][data-path]")) lists[item.dataset.list]?.push(item.dataset.path);
for (const list of Object.values(lists)) list.sort();
const branch = current ? current.dataset.reference : null;
const name = branch ? branch.replace(/^refs\\/heads\\//, "") : null;
let headRow = null;
for (const candidate of document.querySelectorAll("div[role='row'][data-commit]")) {
  const more = candidate.querySelector(".label--more");
  const folded = more !== null && name !== null && more.title.split("\\n").some((line) => line === name || line.startsWith(name + " \\u2192 "));
  if (candidate.querySelector(".label--head") || folded) { headRow = candidate.dataset.commit; break; }
}
if (headRow === null) {
  const scroller = document.querySelector(".history__scroller");
  if (scroller) scroller.scrollTop = 0;
}
return {
  branch,
  stashes: count ? Number(count.textContent) : null,
  counts: row ? row.querySelector(".uncommitted-row__counts")?.textContent ?? "" : null,
  chosen,
  lists,
  headRow,
};`;

export const windowState = (driver) => driver.execute(WINDOW_STATE, []);

// What the "Uncommitted changes" row says for Git's lists: null where the
// row is not shown (a clean tree, the working-tree view closed).
function countsText(lists, chosen) {
  const parts = ["conflicted", "staged", "unstaged", "untracked"]
    .filter((list) => lists[list].length > 0)
    .map((list) => `${lists[list].length} ${list}`);
  if (parts.length > 0) return parts.join(" · ");
  return chosen ? "No changes" : null;
}

const short = (id) => (id === null ? "none" : id.slice(0, 9));
const listed = (paths) => (paths.length === 0 ? "none" : paths.join(", "));

// How the window differs from Git, one line per state; empty when it agrees.
export function differences(git, shown) {
  const found = [];
  if (shown.branch !== git.branch) found.push(`branch: the sidebar marks ${shown.branch ?? "none"}, Git has ${git.branch ?? "a detached HEAD"}`);
  if (shown.stashes !== git.stashes) found.push(`stashes: the section counts ${shown.stashes}, Git lists ${git.stashes}`);
  const counts = countsText(git.lists, shown.chosen);
  if (shown.counts !== counts) found.push(`uncommitted: the row reads ${JSON.stringify(shown.counts)}, Git's status ${JSON.stringify(counts)}`);
  if (shown.chosen) {
    for (const list of ["conflicted", "staged", "unstaged", "untracked"]) {
      if (listed(shown.lists[list]) !== listed(git.lists[list])) {
        found.push(`uncommitted ${list}: the window lists ${listed(shown.lists[list])}, Git ${listed(git.lists[list])}`);
      }
    }
  }
  if (git.branch !== null && shown.headRow !== git.head) {
    found.push(`HEAD: the history labels ${short(shown.headRow)} with the branch, Git's HEAD is ${short(git.head)}`);
  }
  return found;
}
