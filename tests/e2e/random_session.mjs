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
// poll before a difference counts (default 30, room for reads on a loaded
// machine; 10 for the 30-minute run).
// QUORVANTA_SESSION_DIAGNOSTICS: a file to keep the window's diagnostics
// log in, to see why a state lagged. The fixture is made by
// bench/fixtures/real_shaped.mjs (CTest runs that as the test's set-up).
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { cpSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { diagnosticsLog, waitFor } from "./harness.mjs";
import { PATIENCE, check, element } from "./actions_fixture.mjs";
import { attach, runAttachedWindowTest, sessionEnded, webProcesses } from "./attached_window.mjs";
import { openAtStart } from "./working_tree_fixture.mjs";
import { differences, gitRunner, windowState } from "./session_state.mjs";
import { POOL, SessionSteps, dirty } from "./session_steps.mjs";

const [executable, fixture, ...shots] = process.argv.slice(2);
process.argv.splice(2, process.argv.length - 2, ...[executable, ...shots].filter(Boolean));

const SECONDS = Number(process.env.QUORVANTA_SESSION_SECONDS ?? 10);
const SEED_SETTING = process.env.QUORVANTA_SESSION_SEED ?? "96";
const SEED = SEED_SETTING === "random" ? Math.floor(Math.random() * 2 ** 31) : Number(SEED_SETTING);
// The window reads the status every 10 s (ui/src/working_tree/status_poller.ts).
const POLL_SECONDS = 10;
const MARGIN_SECONDS = Number(process.env.QUORVANTA_SESSION_MARGIN_SECONDS ?? 30);
// How long a difference is followed to say how long it lasted.
const FOLLOW_SECONDS = Math.max(POLL_SECONDS + MARGIN_SECONDS, Number(process.env.QUORVANTA_SESSION_FOLLOW_SECONDS ?? 240));
const MIN_STEPS = 10;
// A check of the whole repository (over a minute of the fixture's 80,000
// commits on a loaded machine) after a long session only.
const FSCK = SECONDS >= 300;
const KEEP_DIAGNOSTICS = process.env.QUORVANTA_SESSION_DIAGNOSTICS;
const KILLS = 2;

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

let repository;
let git;

function prepare(home) {
  check(fixture && existsSync(join(fixture, ".git")), `usage: node random_session.mjs <quorvanta executable> <real-shaped fixture> [screenshot.png] (no fixture at ${fixture})`);
  repository = join(home, "real-shaped");
  cpSync(fixture, repository, { recursive: true });
  git = gitRunner(repository, home);
  const run = (args) => check(git(args).ok, `git ${args.join(" ")} failed`);
  for (const [key, value] of [["user.name", "Ada Lovelace"], ["user.email", "ada@example.com"], ["commit.gpgsign", "false"]]) {
    run(["config", key, value]);
  }
  mkdirSync(join(repository, "session"), { recursive: true });
  for (const path of POOL) writeFileSync(join(repository, path), `${path}\nstart\n`);
  run(["add", "session"]);
  run(["commit", "-q", "-m", "Start the session's files"]);
  openAtStart(home, repository);
}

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

// ---- after every step: the window follows Git ----

// Waits until the window shows Git's state. A difference that outlasts one
// poll and the margin is a mismatch; it is followed until it ends (or
// FOLLOW_SECONDS pass) to say how long it lasted. Answers how long the
// window took and which states lagged how long.
async function follows(session) {
  const started = Date.now();
  const limit = (POLL_SECONDS + MARGIN_SECONDS) * 1000;
  let mismatch = null;
  const lagging = {};
  for (;;) {
    const found = differences(session.state(), await windowState(session.driver));
    const took = Date.now() - started;
    if (found.length === 0) {
      if (mismatch !== null) mismatch.lasted = `${elapsed(started)} s`;
      report.slowest = Math.max(report.slowest, took);
      return { took, lagging: Object.entries(lagging).map(([what, at]) => `${what} ${(at / 1000).toFixed(1)} s`).join(", ") };
    }
    for (const line of found) lagging[line.split(":")[0]] = took;
    if (took > limit && mismatch === null) {
      mismatch = { step: report.steps, label: session.label, states: found, lasted: null };
      report.mismatches.push(mismatch);
      console.log(`  MISMATCH after step ${report.steps} (${session.label}), ${elapsed(started)} s on:\n    ${found.join("\n    ")}`);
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

async function killPage(session, app) {
  const { driver } = session;
  if (!dirty(session.state())) {
    session.label = await session.edit();
    await follows(session);
    session.label = "kill";
  }
  await session.showWorkingTree();
  for (const field of ["title", "description"]) {
    if (session.draft[field] === "") await session.typeInto(field, session.words(2));
  }
  await session.composerHoldsDraft("the message typed before the kill");
  await session.dismissNotice();
  await driver.execute("window.__beforeKill = true;", []);
  const pages = webProcesses(app.pid);
  check(pages.length === 1, `the window runs ${pages.length} web processes`);
  const killed = Date.now();
  process.kill(pages[0], "SIGKILL");
  report.kills += 1;
  await sessionEnded(driver);
  const ended = elapsed(killed);
  await attach(driver);
  const attached = elapsed(killed);
  await waitFor("the page loaded again", async () => ((await driver.execute("return window.__beforeKill === true;", [])) ? undefined : true), PATIENCE);
  await element(driver, "the history again", "//div[@role='row' and @data-commit]");
  console.log(`  the session ended ${ended} s after the kill, a new one attached at ${attached} s, the history back at ${elapsed(killed)} s`);
  await session.showWorkingTree();
  await session.dismissNotice();
  const shown = await session.composerText();
  const typed = JSON.stringify(session.draft);
  if (shown?.title === session.draft.title && shown?.description === session.draft.description) {
    report.draftsKept += 1;
    return `killed the web process; the composer came back with ${typed}`;
  }
  session.draft = { title: shown?.title ?? "", description: shown?.description ?? "" };
  return `killed the web process; the composer LOST the message: it holds ${JSON.stringify(shown)}, typed ${typed}`;
}

// ---- the session ----

// One step: a kill when one is due, the conflicts resolved when there are
// any, else a drawn step that applies. Answers its kind and its line.
async function takeStep(session, app, killDue) {
  const now = session.state();
  if (killDue) {
    session.label = "kill";
    return ["kill", await killPage(session, app)];
  }
  if (now.lists.conflicted.length > 0) {
    session.label = "resolve";
    return ["resolve", session.resolveOutside(now)];
  }
  for (;;) {
    const kind = session.draw();
    session.label = kind;
    const line = await session[kind](now);
    if (line !== null) return [kind, line];
  }
}

async function body({ driver, home, app, screenshotPath }) {
  console.log(`random session: seed ${SEED}, ${SECONDS} s, margin ${MARGIN_SECONDS} s after a ${POLL_SECONDS} s poll`);
  const session = new SessionSteps({ driver, git, repository, random: generator(SEED), report });
  await element(driver, "the history", "//div[@role='row' and @data-commit]");
  await follows(session);
  const started = Date.now();
  const killAt = Array.from({ length: KILLS }, (_, index) => ((index + 1) * SECONDS * 1000) / (KILLS + 1));
  while (report.steps < MIN_STEPS || report.kills < KILLS || Date.now() - started < SECONDS * 1000) {
    check(app.exitCode === null && app.signalCode === null, `the window ended (${app.exitCode ?? app.signalCode}) at step ${report.steps}`);
    report.steps += 1;
    const stepStarted = Date.now();
    const killDue = report.kills < KILLS && Date.now() - started >= killAt[report.kills];
    let kind = session.label;
    let line;
    try {
      [kind, line] = await takeStep(session, app, killDue);
    } catch (failure) {
      kind = session.label;
      report.hangs.push(`step ${report.steps} (${kind}): ${failure.message}`);
      line = `FAILED: ${failure.message}`;
      if (screenshotPath) await driver.saveScreenshot(screenshotPath.replace(/\.png$/, `-step${report.steps}.png`)).catch(() => undefined);
      await session.closeLeftovers().catch(() => undefined);
      await session.settled();
    }
    session.label = `${kind}: ${line}`;
    report.kinds[kind] = (report.kinds[kind] ?? 0) + 1;
    const { took, lagging } = await follows(session);
    const behind = lagging === "" ? "" : `: ${lagging}`;
    console.log(`step ${report.steps} [${elapsed(started)} s] ${kind}: ${line} (${elapsed(stepStarted)} s; followed in ${(took / 1000).toFixed(1)} s${behind})`);
  }
  await session.dismissNotice();
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);

  const fsck = FSCK ? session.run(["fsck", "--no-progress", "--no-dangling"], true) : null;
  if (KEEP_DIAGNOSTICS) cpSync(diagnosticsLog(home), KEEP_DIAGNOSTICS);
  const kinds = Object.entries(report.kinds).map(([kind, count]) => `${kind} ${count}`).join(", ");
  console.log(`random session: seed ${SEED}, ${report.steps} steps in ${elapsed(started)} s (${kinds})`);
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
