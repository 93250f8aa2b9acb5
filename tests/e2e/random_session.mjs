// A random session in the real window on a large real-shaped history (a copy
// of the 80,000-commit fixture): a seeded sequence of what a user does in the
// window (select commits, open the uncommitted changes, stage and unstage
// files, type a commit message, commit, create and check out branches, stash
// and apply or pop stashes) interleaved with what happens outside it (files
// edited, `git stash`, `git commit`, `git checkout` run in a terminal).
// After every step the window must come to show what Git says (the
// checked-out branch, the number of stashes, the uncommitted files, the HEAD
// commit in the history) within one status poll (10 s) and a margin; a state
// that differs longer is a mismatch, printed with its step and how long it
// lasted. Twice during the session the window's web process is killed with a
// commit message half typed; the message must come back in the composer.
// After a long session `git fsck` checks the repository.
//
//   node random_session.mjs <quorvanta executable> <real-shaped fixture> [screenshot.png]
//
// QUORVANTA_SESSION_SECONDS: how long the steps go on (default 10; 1800 for
// the 30-minute run); the session takes at least MIN_STEPS steps and both
// kills whatever the time. QUORVANTA_SESSION_SEED: the seed (default 96;
// "random" picks one). QUORVANTA_SESSION_MARGIN_SECONDS: the margin after a
// poll before a difference counts (default 10).
// QUORVANTA_SESSION_DIAGNOSTICS: a file to keep the window's diagnostics
// log in, to see why a state lagged. The fixture is made by
// bench/fixtures/real_shaped.mjs (CTest runs that as the test's set-up).
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { cpSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { waitFor } from "./harness.mjs";
import { PATIENCE, answerQuestion, chooseMenuItem, confirmQuestion, confirmReview, element, openMenu } from "./actions_fixture.mjs";
import { attach, runAttachedWindowTest, sessionEnded, webProcesses } from "./attached_window.mjs";
import { openAtStart } from "./working_tree_fixture.mjs";
import { differences, fingerprint, gitRunner, gitState, windowState } from "./session_state.mjs";

const [executable, fixture, ...shots] = process.argv.slice(2);
process.argv.splice(2, process.argv.length - 2, ...[executable, ...shots].filter(Boolean));

const SECONDS = Number(process.env.QUORVANTA_SESSION_SECONDS ?? 10);
const SEED_SETTING = process.env.QUORVANTA_SESSION_SEED ?? "96";
const SEED = SEED_SETTING === "random" ? Math.floor(Math.random() * 2 ** 31) : Number(SEED_SETTING);
// The window reads the status every 10 s (ui/src/working_tree/status_poller.ts).
const POLL_SECONDS = 10;
const MARGIN_SECONDS = Number(process.env.QUORVANTA_SESSION_MARGIN_SECONDS ?? 10);
// How long a difference is followed to say how long it lasted.
const FOLLOW_SECONDS = Math.max(POLL_SECONDS + MARGIN_SECONDS, Number(process.env.QUORVANTA_SESSION_FOLLOW_SECONDS ?? 240));
const MIN_STEPS = 10;
// A check of the whole repository (over a minute of the fixture's 80,000
// commits on a loaded machine) after a long session only.
const FSCK = SECONDS >= 300;
const KEEP_DIAGNOSTICS = process.env.QUORVANTA_SESSION_DIAGNOSTICS;
const KILLS = 2;
const POOL = Array.from({ length: 6 }, (_, index) => `session/f${index}.txt`);

// mulberry32: the same steps for the same seed.
function generator(seed) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let value = state;
    value = Math.imul(value ^ (value >>> 15), value | 1);
    value ^= value + Math.imul(value ^ (value >>> 7), value | 61);
    return ((value ^ (value >>> 14)) >>> 0) / 4294967296;
  };
  return {
    below: (bound) => Math.floor(next() * bound),
    pick: (items) => items[Math.floor(next() * items.length)],
    chance: (probability) => next() < probability,
  };
}
const random = generator(SEED);
const WORDS = ["river", "anvil", "lantern", "harbour", "copper", "meadow", "signal", "ledger", "orbit", "quartz", "ember", "willow"];
const words = (count) => Array.from({ length: count }, () => random.pick(WORDS)).join(" ");

let repository;
let git;

function prepare(home) {
  check(fixture && existsSync(join(fixture, ".git")), `usage: node random_session.mjs <quorvanta executable> <real-shaped fixture> [screenshot.png] (no fixture at ${fixture})`);
  repository = join(home, "real-shaped");
  cpSync(fixture, repository, { recursive: true });
  git = gitRunner(repository, home);
  for (const [key, value] of [["user.name", "Ada Lovelace"], ["user.email", "ada@example.com"], ["commit.gpgsign", "false"]]) {
    run(["config", key, value]);
  }
  mkdirSync(join(repository, "session"), { recursive: true });
  for (const path of POOL) writeFileSync(join(repository, path), `${path}\nstart\n`);
  run(["add", "session"]);
  run(["commit", "-q", "-m", "Start the session's files"]);
  openAtStart(home, repository);
}

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// Git in the copy; a failure throws unless `allowed`.
function run(args, allowed = false) {
  const answer = git(args);
  if (!answer.ok && !allowed) throw new Error(`git ${args.join(" ")}: ${answer.err}`);
  return answer;
}

const state = () => gitState(git);
const elapsed = (since) => ((Date.now() - since) / 1000).toFixed(1);

// What the session has seen.
const report = {
  steps: 0,
  kinds: {},
  kills: 0,
  draftsKept: 0,
  mismatches: [],
  hangs: [],
  notices: [],
  outsideRefusals: 0,
  slowest: 0,
};

// The commit message typed and not yet committed, as the composer must hold it.
const draft = { title: "", description: "" };
let branchCount = 0;
let editCount = 0;
let stepLabel = "start";

// ---- the window ----

const ROW = (commit) => `//div[@role='row' and @data-commit='${commit}']`;
const UNCOMMITTED = "//div[contains(@class,'uncommitted-row')]";
const TITLE = "//form[@aria-label='Commit']//input[@aria-label='Commit title']";
const DESCRIPTION = "//form[@aria-label='Commit']//textarea[@aria-label='Commit description']";
const COMMIT_BUTTON = "//form[@aria-label='Commit']//button[@type='submit' and not(@disabled)]";
const STASHES = "//section[@aria-label='Stashes']";
const sidebarBranch = (name) => `//section[@aria-label='Branches']//li[@data-reference='refs/heads/${name}']/button[contains(@class,'reference__name')]`;
const fileRow = (list, path) => `//li[@data-list='${list}' and @data-path='${path}']`;

// Chooses the file in its list (its buttons show on the chosen row) and
// presses its button `label`.
async function pressFileButton(driver, list, path, label) {
  await driver.click(await element(driver, `${path} in the ${list} list`, fileRow(list, path)));
  await driver.click(await element(driver, `${label} on ${path}`, `${fileRow(list, path)}[@aria-selected='true']//button[normalize-space(.)='${label}']`));
}

const composerText = (driver) =>
  driver.execute(
    `const title = document.querySelector("form[aria-label='Commit'] input[aria-label='Commit title']");
     const description = document.querySelector("form[aria-label='Commit'] textarea[aria-label='Commit description']");
     return title && description ? { title: title.value, description: description.value } : null;`,
    [],
  );

const noticeText = (driver) =>
  driver.execute("const notice = document.querySelector('div.notice'); return notice ? { kind: notice.className, text: notice.querySelector('pre')?.textContent ?? '' } : null;", []);

async function dismissNotice(driver) {
  const notice = await noticeText(driver);
  if (notice === null) return;
  report.notices.push(`step ${report.steps} (${stepLabel}): ${notice.kind.includes("alert") ? "alert" : "note"}: ${notice.text.replaceAll("\n", " / ")}`);
  await driver.execute("document.querySelector('div.notice button[title=Dismiss]')?.click();", []);
}

// Closes whatever a step that went wrong left open: menus and dialogs.
async function closeLeftovers(driver) {
  await driver.execute(
    `for (const open of document.querySelectorAll("[role='dialog'], ul.context-menu")) {
       open.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
     }
     document.querySelector(".dialog-backdrop")?.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));`,
    [],
  );
}

// Waits until Git has not changed for half a second: an action of the
// window's that has begun has ended.
async function settled() {
  let last = fingerprint(state());
  for (;;) {
    await sleep(500);
    const now = fingerprint(state());
    if (now === last) return;
    last = now;
  }
}

// Runs a window action `act` and waits for its effect: Git changed, or the
// window said something (a notice). Answers what happened.
async function windowAction(driver, act) {
  await dismissNotice(driver);
  const before = fingerprint(state());
  await act();
  const outcome = await waitFor("the action's effect", async () => {
    if (fingerprint(state()) !== before) return "done";
    const notice = await noticeText(driver);
    return notice === null ? undefined : `said ${JSON.stringify(notice.text.split("\n")[0])}`;
  }, PATIENCE);
  await settled();
  // What the window said about it, kept with this step.
  await dismissNotice(driver);
  return outcome;
}

async function showWorkingTree(driver) {
  const chosen = await driver.execute("return document.querySelector('.uncommitted-row.is-selected') !== null;", []);
  if (chosen) return;
  await driver.click(await element(driver, "the uncommitted-changes row", UNCOMMITTED));
  await element(driver, "the commit title", TITLE);
}

// Waits until the composer holds the draft.
const composerHoldsDraft = (driver, what) =>
  waitFor(what, async () => {
    const shown = await composerText(driver);
    return shown?.title === draft.title && shown?.description === draft.description ? true : undefined;
  }, PATIENCE).catch(async () => {
    throw new Error(`the composer holds ${JSON.stringify(await composerText(driver))}, typed ${JSON.stringify(draft)}`);
  });

// ---- the steps: each answers a line for the log, or null where it does not apply ----

const dirty = (now) => Object.values(now.lists).some((list) => list.length > 0);
const branchesOf = (now) => now.branches.split("\n").map((line) => line.split(" ")[0].replace(/^refs\/heads\//, ""));

const STEPS = {
  async selectCommit(driver) {
    const rows = await driver.execute("return [...document.querySelectorAll(\"div[role='row'][data-commit]\")].slice(0, 20).map((row) => row.dataset.commit);", []);
    if (rows.length === 0) return null;
    const commit = random.pick(rows);
    await driver.click(await element(driver, "the commit's row", ROW(commit)));
    await element(driver, "the commit selected", `${ROW(commit)}[@aria-selected='true']`);
    return `selected ${commit.slice(0, 9)}`;
  },

  async openChanges(driver, now) {
    if (!dirty(now)) return null;
    await showWorkingTree(driver);
    return "opened the uncommitted changes";
  },

  async stage(driver, now) {
    const candidates = [...now.lists.unstaged.map((path) => ["unstaged", path]), ...now.lists.untracked.map((path) => ["untracked", path])];
    if (candidates.length === 0) return null;
    const [list, path] = random.pick(candidates);
    await showWorkingTree(driver);
    const outcome = await windowAction(driver, () => pressFileButton(driver, list, path, "Stage"));
    return `staged ${path}: ${outcome}`;
  },

  async unstage(driver, now) {
    if (now.lists.staged.length === 0) return null;
    const path = random.pick(now.lists.staged);
    await showWorkingTree(driver);
    const outcome = await windowAction(driver, () => pressFileButton(driver, "staged", path, "Unstage"));
    return `unstaged ${path}: ${outcome}`;
  },

  async type(driver, now) {
    if (!dirty(now)) return null;
    await showWorkingTree(driver);
    const field = draft.title === "" || random.chance(0.4) ? "title" : "description";
    const text = `${draft[field] === "" ? "" : " "}${words(1 + random.below(3))}`;
    await driver.type(await element(driver, `the commit ${field}`, field === "title" ? TITLE : DESCRIPTION), text);
    draft[field] += text;
    await composerHoldsDraft(driver, "the typed text in the composer");
    return `typed ${JSON.stringify(text)} into the ${field}`;
  },

  async commit(driver, now) {
    if (now.lists.staged.length === 0 || now.lists.conflicted.length > 0 || draft.title.trim() === "") return null;
    await showWorkingTree(driver);
    const outcome = await windowAction(driver, async () => driver.click(await element(driver, "Commit", COMMIT_BUTTON)));
    if (state().head !== now.head) {
      draft.title = "";
      draft.description = "";
      await composerHoldsDraft(driver, "the composer emptied by the commit");
    }
    return `committed ${now.lists.staged.length} staged: ${outcome}`;
  },

  async createBranch(driver, now) {
    if (now.branch === null) return null;
    branchCount += 1;
    const name = `session/b${branchCount}`;
    const action = random.chance(0.5) ? "Create" : "Create and check out";
    const outcome = await windowAction(driver, async () => {
      await openMenu(driver, "the HEAD commit's row", ROW(now.head));
      await chooseMenuItem(driver, "Create branch here…");
      await answerQuestion(driver, name);
      await confirmQuestion(driver, action);
    });
    return `${action} ${name} at HEAD: ${outcome}`;
  },

  async checkOut(driver, now) {
    const targets = branchesOf(now).filter((name) => (name === "main" || name.startsWith("session/")) && `refs/heads/${name}` !== now.branch);
    if (targets.length === 0) return null;
    const name = random.pick(targets);
    const outcome = await windowAction(driver, async () => {
      await openMenu(driver, `${name} in the sidebar`, sidebarBranch(name));
      await chooseMenuItem(driver, `Check out ${name}`);
      await confirmReview(driver, `Check out ${name}`, `Check out ${name}`);
    });
    return `checked out ${name}: ${outcome}`;
  },

  async stash(driver, now) {
    if (!dirty(now) || now.lists.conflicted.length > 0) return null;
    const outcome = await windowAction(driver, async () => {
      await driver.click(await element(driver, "Stash changes…", `${STASHES}//button[normalize-space(.)='Stash changes…']`));
      await driver.click(await element(driver, "Stash", "//form[@aria-label='Stash changes']//button[@type='submit' and not(@disabled)]"));
    });
    return `stashed in the window: ${outcome}`;
  },

  async applyStash(driver, now) {
    if (now.stashes === 0 || now.lists.conflicted.length > 0) return null;
    const reference = `stash@{${random.below(Math.min(now.stashes, 3))}}`;
    const action = random.chance(0.5) ? "Apply" : "Pop";
    const outcome = await windowAction(driver, async () => {
      await openMenu(driver, `${reference} in the sidebar`, `${STASHES}//li[@data-stash='${reference}']/button`);
      await chooseMenuItem(driver, action);
    });
    return `${action} ${reference} in the window: ${outcome}`;
  },

  async edit() {
    if (random.chance(0.7)) return editTracked();
    editCount += 1;
    const path = `session/new-${editCount}.txt`;
    writeFileSync(join(repository, path), `${words(4)}\n`);
    return `wrote ${path} outside`;
  },

  async outsideStash(_driver, now) {
    const args = now.stashes > 0 && (random.chance(0.3) || !dirty(now)) ? ["stash", "pop", "-q"] : ["stash", "push", "-q", "-u", "-m", `outside ${report.steps}`];
    return outside(args);
  },

  async outsideCommit(_driver, now) {
    if (now.lists.conflicted.length > 0) return null;
    if (now.lists.staged.length > 0 && random.chance(0.6)) return outside(["commit", "-q", "-m", `Outside commit ${report.steps}`]);
    if (now.lists.unstaged.length === 0) editTracked();
    return outside(["commit", "-q", "-a", "-m", `Outside commit ${report.steps}`]);
  },

  async outsideCheckout(_driver, now) {
    const targets = branchesOf(now).filter((name) => (name === "main" || name.startsWith("session/")) && `refs/heads/${name}` !== now.branch);
    if (targets.length === 0) return null;
    return outside(["checkout", "-q", random.pick(targets)]);
  },
};

// A tracked file of the session's changed as an editor would.
function editTracked() {
  editCount += 1;
  const path = random.pick(POOL);
  writeFileSync(join(repository, path), `${path}\nedit ${editCount}: ${words(3)}\n`);
  return `edited ${path} outside`;
}

function outside(args) {
  const answer = run(args, true);
  if (!answer.ok) report.outsideRefusals += 1;
  return `git ${args.join(" ")} outside${answer.ok ? "" : ` (refused: ${answer.err.split("\n")[0]})`}`;
}

// Conflicts a stash or a carried change left: resolved outside as a user
// would, by taking HEAD's version.
function resolveOutside(now) {
  for (const path of now.lists.conflicted) {
    if (!run(["checkout", "-q", "HEAD", "--", path], true).ok) run(["rm", "-q", "-f", "--", path], true);
  }
  return `resolved ${now.lists.conflicted.join(", ")} outside`;
}

const WEIGHTS = [
  ["selectCommit", 10],
  ["openChanges", 4],
  ["stage", 12],
  ["unstage", 5],
  ["type", 8],
  ["commit", 7],
  ["createBranch", 4],
  ["checkOut", 5],
  ["stash", 5],
  ["applyStash", 5],
  ["edit", 14],
  ["outsideStash", 6],
  ["outsideCommit", 6],
  ["outsideCheckout", 5],
];
const TOTAL_WEIGHT = WEIGHTS.reduce((sum, [, weight]) => sum + weight, 0);

function drawStep() {
  let draw = random.below(TOTAL_WEIGHT);
  for (const [name, weight] of WEIGHTS) {
    if (draw < weight) return name;
    draw -= weight;
  }
  return WEIGHTS[0][0];
}

// ---- after every step: the window follows Git ----

// Waits until the window shows Git's state. A difference that outlasts one
// poll and the margin is a mismatch; it is followed until it ends (or
// FOLLOW_SECONDS pass) to say how long it lasted.
async function follows(driver) {
  const started = Date.now();
  const limit = (POLL_SECONDS + MARGIN_SECONDS) * 1000;
  let mismatch = null;
  // Each state that differed, and when it was last seen differing.
  const lagging = {};
  for (;;) {
    const found = differences(state(), await windowState(driver));
    const took = Date.now() - started;
    if (found.length === 0) {
      if (mismatch !== null) mismatch.lasted = `${elapsed(started)} s`;
      report.slowest = Math.max(report.slowest, took);
      return { took, lagging: Object.entries(lagging).map(([what, at]) => `${what} ${(at / 1000).toFixed(1)} s`).join(", ") };
    }
    for (const line of found) lagging[line.split(":")[0]] = took;
    if (took > limit && mismatch === null) {
      mismatch = { step: report.steps, label: stepLabel, states: found, lasted: null };
      report.mismatches.push(mismatch);
      console.log(`  MISMATCH after step ${report.steps} (${stepLabel}), ${elapsed(started)} s on:\n    ${found.join("\n    ")}`);
    }
    if (mismatch !== null) mismatch.states = found;
    if (took > FOLLOW_SECONDS * 1000) {
      mismatch.lasted = `more than ${FOLLOW_SECONDS} s`;
      return { took, lagging: "not followed" };
    }
    await sleep(200);
  }
}

// ---- the page killed with a message half typed ----

async function killPage(driver, app) {
  if (!dirty(state())) {
    stepLabel = await STEPS.edit();
    await follows(driver);
  }
  await showWorkingTree(driver);
  for (const field of ["title", "description"]) {
    if (draft[field] !== "") continue;
    const text = words(2);
    await driver.type(await element(driver, `the commit ${field}`, field === "title" ? TITLE : DESCRIPTION), text);
    draft[field] = text;
  }
  await composerHoldsDraft(driver, "the message typed before the kill");
  await dismissNotice(driver);
  await driver.execute("window.__beforeKill = true;", []);
  const pages = webProcesses(app.pid);
  check(pages.length === 1, `the window runs ${pages.length} web processes`);
  process.kill(pages[0], "SIGKILL");
  report.kills += 1;
  await sessionEnded(driver);
  await attach(driver);
  await waitFor("the page loaded again", async () => ((await driver.execute("return window.__beforeKill === true;", [])) ? undefined : true), PATIENCE);
  await element(driver, "the history again", "//div[@role='row' and @data-commit]");
  await showWorkingTree(driver);
  await dismissNotice(driver);
  const shown = await composerText(driver);
  if (shown?.title === draft.title && shown?.description === draft.description) {
    report.draftsKept += 1;
    return `killed the web process; the composer came back with ${JSON.stringify(draft)}`;
  }
  report.hangs.push(`kill ${report.kills}: the composer came back with ${JSON.stringify(shown)}, typed ${JSON.stringify(draft)}`);
  draft.title = shown?.title ?? "";
  draft.description = shown?.description ?? "";
  return `killed the web process; the composer LOST the message`;
}

// ---- the session ----

async function body({ driver, home, app, screenshotPath }) {
  console.log(`random session: seed ${SEED}, ${SECONDS} s, margin ${MARGIN_SECONDS} s after a ${POLL_SECONDS} s poll`);
  await element(driver, "the history", "//div[@role='row' and @data-commit]");
  await follows(driver);
  const started = Date.now();
  const killAt = Array.from({ length: KILLS }, (_, index) => ((index + 1) * SECONDS * 1000) / (KILLS + 1));
  while (report.steps < MIN_STEPS || report.kills < KILLS || Date.now() - started < SECONDS * 1000) {
    check(app.exitCode === null && app.signalCode === null, `the window ended (${app.exitCode ?? app.signalCode}) at step ${report.steps}`);
    report.steps += 1;
    const now = state();
    let kind;
    let line = null;
    const stepStarted = Date.now();
    try {
      if (report.kills < KILLS && Date.now() - started >= killAt[report.kills]) {
        kind = "kill";
        stepLabel = kind;
        line = await killPage(driver, app);
      } else if (now.lists.conflicted.length > 0) {
        kind = "resolve";
        stepLabel = kind;
        line = resolveOutside(now);
      } else {
        while (line === null) {
          kind = drawStep();
          stepLabel = kind;
          line = await STEPS[kind](driver, now);
        }
      }
    } catch (failure) {
      report.hangs.push(`step ${report.steps} (${kind}): ${failure.message}`);
      line = `FAILED: ${failure.message}`;
      if (screenshotPath) await driver.saveScreenshot(screenshotPath.replace(/\.png$/, `-step${report.steps}.png`)).catch(() => undefined);
      await closeLeftovers(driver).catch(() => undefined);
      await settled();
    }
    stepLabel = `${kind}: ${line}`;
    report.kinds[kind] = (report.kinds[kind] ?? 0) + 1;
    const { took, lagging } = await follows(driver);
    const behind = lagging === "" ? "" : `: ${lagging}`;
    console.log(`step ${report.steps} [${elapsed(started)} s] ${kind}: ${line} (${elapsed(stepStarted)} s; followed in ${(took / 1000).toFixed(1)} s${behind})`);
  }
  await dismissNotice(driver);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  const fsck = FSCK ? run(["fsck", "--no-progress", "--no-dangling"], true) : null;
  if (KEEP_DIAGNOSTICS) cpSync(join(home, "config", "quorvanta", "logs", "app-diagnostics.log"), KEEP_DIAGNOSTICS);
  console.log(`random session: seed ${SEED}, ${report.steps} steps in ${elapsed(started)} s (${Object.entries(report.kinds).map(([kind, count]) => `${kind} ${count}`).join(", ")})`);
  console.log(`  kills ${report.kills}, message back after ${report.draftsKept}; outside commands Git refused ${report.outsideRefusals}; slowest follow ${(report.slowest / 1000).toFixed(1)} s`);
  console.log(`  mismatches ${report.mismatches.length}${report.mismatches.map((entry) => `\n    step ${entry.step} (${entry.label}), lasted ${entry.lasted}: ${entry.states.join("; ")}`).join("")}`);
  console.log(`  failed steps ${report.hangs.length}${report.hangs.map((entry) => `\n    ${entry}`).join("")}`);
  console.log(`  notices ${report.notices.length}${report.notices.map((entry) => `\n    ${entry}`).join("")}`);
  if (fsck === null) console.log("  git fsck: not run (a short session)");
  else console.log(`  git fsck: ${fsck.ok && fsck.out.trim() === "" ? "clean" : `${fsck.err}\n${fsck.out.trim()}`}`);
  check(report.mismatches.length === 0, `${report.mismatches.length} states differed from Git for more than one poll`);
  check(report.hangs.length === 0, `${report.hangs.length} steps failed`);
  check(report.draftsKept === report.kills, `the typed message came back after ${report.draftsKept} of ${report.kills} kills`);
  check(fsck === null || (fsck.ok && fsck.out.trim() === ""), "git fsck found problems");
  console.log("the window followed Git through the random session: passed");
}

runAttachedWindowTest("random_session.mjs", prepare, body);
