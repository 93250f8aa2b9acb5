// The steps of the random session: what a user does in the window (select a
// commit, open the uncommitted changes, stage, unstage, type a commit
// message, commit, create and check out branches, stash, apply or pop) and
// what happens outside it (a file edited, `git stash`, `git commit`,
// `git checkout` in a terminal). Each step looks at Git's state, answers a
// line for the log, or null where it does not apply there.

import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { waitFor } from "./harness.mjs";
import { PATIENCE, answerQuestion, chooseMenuItem, confirmQuestion, confirmReview, element, openMenu } from "./actions_fixture.mjs";
import { fingerprint, gitState } from "./session_state.mjs";

// The tracked files the session changes, committed before the window opens.
export const POOL = Array.from({ length: 6 }, (_, index) => `session/f${index}.txt`);

// How often each step is drawn.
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

const WORDS = ["river", "anvil", "lantern", "harbour", "copper", "meadow", "signal", "ledger", "orbit", "quartz", "ember", "willow"];

const ROW = (commit) => `//div[@role='row' and @data-commit='${commit}']`;
const UNCOMMITTED = "//div[contains(@class,'uncommitted-row')]";
export const TITLE = "//form[@aria-label='Commit']//input[@aria-label='Commit title']";
export const DESCRIPTION = "//form[@aria-label='Commit']//textarea[@aria-label='Commit description']";
const COMMIT_BUTTON = "//form[@aria-label='Commit']//button[@type='submit' and not(@disabled)]";
const STASHES = "//section[@aria-label='Stashes']";
const sidebarBranch = (name) => `//section[@aria-label='Branches']//li[@data-reference='refs/heads/${name}']/button[contains(@class,'reference__name')]`;
const fileRow = (list, path) => `//li[@data-list='${list}' and @data-path='${path}']`;

export const dirty = (now) => Object.values(now.lists).some((list) => list.length > 0);
// The branches a checkout goes to: main and the session's own.
const checkoutTargets = (now) =>
  now.branches
    .split("\n")
    .map((line) => line.split(" ")[0].replace(/^refs\/heads\//, ""))
    .filter((name) => (name === "main" || name.startsWith("session/")) && `refs/heads/${name}` !== now.branch);

export class SessionSteps {
  // `git` runs Git in `repository`; `random` draws (below, pick, chance);
  // `report` gathers the steps' counts and notices.
  constructor({ driver, git, repository, random, report }) {
    Object.assign(this, { driver, git, repository, random, report });
    // The commit message typed and not yet committed, as the composer must hold it.
    this.draft = { title: "", description: "" };
    this.label = "start";
    this.branchCount = 0;
    this.editCount = 0;
  }

  state() {
    return gitState(this.git);
  }

  words(count) {
    return Array.from({ length: count }, () => this.random.pick(WORDS)).join(" ");
  }

  draw() {
    let draw = this.random.below(TOTAL_WEIGHT);
    for (const [name, weight] of WEIGHTS) {
      if (draw < weight) return name;
      draw -= weight;
    }
    return WEIGHTS[0][0];
  }

  // ---- the window ----

  composerText() {
    return this.driver.execute(
      `const title = document.querySelector("form[aria-label='Commit'] input[aria-label='Commit title']");
       const description = document.querySelector("form[aria-label='Commit'] textarea[aria-label='Commit description']");
       return title && description ? { title: title.value, description: description.value } : null;`,
      [],
    );
  }

  // Waits until the composer holds the draft.
  composerHoldsDraft(what) {
    return waitFor(what, async () => {
      const shown = await this.composerText();
      return shown?.title === this.draft.title && shown?.description === this.draft.description ? true : undefined;
    }, PATIENCE).catch(async () => {
      throw new Error(`the composer holds ${JSON.stringify(await this.composerText())}, typed ${JSON.stringify(this.draft)}`);
    });
  }

  async typeInto(field, text) {
    await this.driver.type(await element(this.driver, `the commit ${field}`, field === "title" ? TITLE : DESCRIPTION), text);
    this.draft[field] += text;
  }

  noticeText() {
    return this.driver.execute(
      "const notice = document.querySelector('div.notice'); return notice ? { kind: notice.className, text: notice.querySelector('pre')?.textContent ?? '' } : null;",
      [],
    );
  }

  // Keeps what the notice says with the step, and dismisses it.
  async dismissNotice() {
    const notice = await this.noticeText();
    if (notice === null) return;
    const kind = notice.kind.includes("alert") ? "alert" : "note";
    this.report.notices.push(`step ${this.report.steps} (${this.label}): ${kind}: ${notice.text.replaceAll("\n", " / ")}`);
    await this.driver.execute("document.querySelector('div.notice button[title=Dismiss]')?.click();", []);
  }

  // Closes whatever a step that went wrong left open: menus and dialogs.
  closeLeftovers() {
    return this.driver.execute(
      `for (const open of document.querySelectorAll("[role='dialog'], ul.context-menu")) {
         open.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
       }
       document.querySelector(".dialog-backdrop")?.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));`,
      [],
    );
  }

  // Waits until Git has not changed for half a second: an action of the
  // window's that has begun has ended.
  async settled() {
    let last = fingerprint(this.state());
    for (;;) {
      await sleep(500);
      const now = fingerprint(this.state());
      if (now === last) return;
      last = now;
    }
  }

  // Runs a window action `act` and waits for its effect: Git changed, or the
  // window said something (a notice). Answers what happened.
  async windowAction(act) {
    await this.dismissNotice();
    const before = fingerprint(this.state());
    await act();
    const outcome = await waitFor("the action's effect", async () => {
      if (fingerprint(this.state()) !== before) return "done";
      const notice = await this.noticeText();
      return notice === null ? undefined : `said ${JSON.stringify(notice.text.split("\n")[0])}`;
    }, PATIENCE);
    await this.settled();
    // What the window said about it, kept with this step.
    await this.dismissNotice();
    return outcome;
  }

  async showWorkingTree() {
    const chosen = await this.driver.execute("return document.querySelector('.uncommitted-row.is-selected') !== null;", []);
    if (chosen) return;
    await this.driver.click(await element(this.driver, "the uncommitted-changes row", UNCOMMITTED));
    await element(this.driver, "the commit title", TITLE);
  }

  // Chooses the file in its list (its buttons show on the chosen row) and
  // presses its button `label`.
  async pressFileButton(list, path, label) {
    await this.driver.click(await element(this.driver, `${path} in the ${list} list`, fileRow(list, path)));
    await this.driver.click(
      await element(this.driver, `${label} on ${path}`, `${fileRow(list, path)}[@aria-selected='true']//button[normalize-space(.)='${label}']`),
    );
  }

  // ---- outside ----

  run(args, allowed = false) {
    const answer = this.git(args);
    if (!answer.ok && !allowed) throw new Error(`git ${args.join(" ")}: ${answer.err}`);
    return answer;
  }

  outside(args) {
    const answer = this.run(args, true);
    if (!answer.ok) this.report.outsideRefusals += 1;
    return `git ${args.join(" ")} outside${answer.ok ? "" : ` (refused: ${answer.err.split("\n")[0]})`}`;
  }

  // A tracked file of the session's changed as an editor would.
  editTracked() {
    this.editCount += 1;
    const path = this.random.pick(POOL);
    writeFileSync(join(this.repository, path), `${path}\nedit ${this.editCount}: ${this.words(3)}\n`);
    return `edited ${path} outside`;
  }

  // Conflicts a stash or a carried change left: resolved outside as a user
  // would, by taking HEAD's version.
  resolveOutside(now) {
    for (const path of now.lists.conflicted) {
      if (!this.run(["checkout", "-q", "HEAD", "--", path], true).ok) this.run(["rm", "-q", "-f", "--", path], true);
    }
    return `resolved ${now.lists.conflicted.join(", ")} outside`;
  }

  // ---- the steps ----

  async selectCommit() {
    const rows = await this.driver.execute(
      "return [...document.querySelectorAll(\"div[role='row'][data-commit]\")].slice(0, 20).map((row) => row.dataset.commit);",
      [],
    );
    if (rows.length === 0) return null;
    const commit = this.random.pick(rows);
    await this.driver.click(await element(this.driver, "the commit's row", ROW(commit)));
    await element(this.driver, "the commit selected", `${ROW(commit)}[@aria-selected='true']`);
    return `selected ${commit.slice(0, 9)}`;
  }

  async openChanges(now) {
    if (!dirty(now)) return null;
    await this.showWorkingTree();
    return "opened the uncommitted changes";
  }

  async stage(now) {
    const candidates = [...now.lists.unstaged.map((path) => ["unstaged", path]), ...now.lists.untracked.map((path) => ["untracked", path])];
    if (candidates.length === 0) return null;
    const [list, path] = this.random.pick(candidates);
    await this.showWorkingTree();
    return `staged ${path}: ${await this.windowAction(() => this.pressFileButton(list, path, "Stage"))}`;
  }

  async unstage(now) {
    if (now.lists.staged.length === 0) return null;
    const path = this.random.pick(now.lists.staged);
    await this.showWorkingTree();
    return `unstaged ${path}: ${await this.windowAction(() => this.pressFileButton("staged", path, "Unstage"))}`;
  }

  async type(now) {
    if (!dirty(now)) return null;
    await this.showWorkingTree();
    const field = this.draft.title === "" || this.random.chance(0.4) ? "title" : "description";
    const text = `${this.draft[field] === "" ? "" : " "}${this.words(1 + this.random.below(3))}`;
    await this.typeInto(field, text);
    await this.composerHoldsDraft("the typed text in the composer");
    return `typed ${JSON.stringify(text)} into the ${field}`;
  }

  async commit(now) {
    if (now.lists.staged.length === 0 || now.lists.conflicted.length > 0 || this.draft.title.trim() === "") return null;
    await this.showWorkingTree();
    const outcome = await this.windowAction(async () => this.driver.click(await element(this.driver, "Commit", COMMIT_BUTTON)));
    if (this.state().head !== now.head) {
      this.draft = { title: "", description: "" };
      await this.composerHoldsDraft("the composer emptied by the commit");
    }
    return `committed ${now.lists.staged.length} staged: ${outcome}`;
  }

  async createBranch(now) {
    if (now.branch === null) return null;
    this.branchCount += 1;
    const name = `session/b${this.branchCount}`;
    const action = this.random.chance(0.5) ? "Create" : "Create and check out";
    const outcome = await this.windowAction(async () => {
      await openMenu(this.driver, "the HEAD commit's row", ROW(now.head));
      await chooseMenuItem(this.driver, "Create branch here…");
      await answerQuestion(this.driver, name);
      await confirmQuestion(this.driver, action);
    });
    return `${action} ${name} at HEAD: ${outcome}`;
  }

  async checkOut(now) {
    const targets = checkoutTargets(now);
    if (targets.length === 0) return null;
    const name = this.random.pick(targets);
    const outcome = await this.windowAction(async () => {
      await openMenu(this.driver, `${name} in the sidebar`, sidebarBranch(name));
      await chooseMenuItem(this.driver, `Check out ${name}`);
      await confirmReview(this.driver, `Check out ${name}`, `Check out ${name}`);
    });
    return `checked out ${name}: ${outcome}`;
  }

  async stash(now) {
    if (!dirty(now) || now.lists.conflicted.length > 0) return null;
    const outcome = await this.windowAction(async () => {
      await this.driver.click(await element(this.driver, "Stash changes…", `${STASHES}//button[normalize-space(.)='Stash changes…']`));
      await this.driver.click(await element(this.driver, "Stash", "//form[@aria-label='Stash changes']//button[@type='submit' and not(@disabled)]"));
    });
    return `stashed in the window: ${outcome}`;
  }

  async applyStash(now) {
    if (now.stashes === 0 || now.lists.conflicted.length > 0) return null;
    const reference = `stash@{${this.random.below(Math.min(now.stashes, 3))}}`;
    const action = this.random.chance(0.5) ? "Apply" : "Pop";
    const outcome = await this.windowAction(async () => {
      await openMenu(this.driver, `${reference} in the sidebar`, `${STASHES}//li[@data-stash='${reference}']/button`);
      await chooseMenuItem(this.driver, action);
    });
    return `${action} ${reference} in the window: ${outcome}`;
  }

  async edit() {
    if (this.random.chance(0.7)) return this.editTracked();
    this.editCount += 1;
    const path = `session/new-${this.editCount}.txt`;
    writeFileSync(join(this.repository, path), `${this.words(4)}\n`);
    return `wrote ${path} outside`;
  }

  async outsideStash(now) {
    const pop = now.stashes > 0 && (this.random.chance(0.3) || !dirty(now));
    return this.outside(pop ? ["stash", "pop", "-q"] : ["stash", "push", "-q", "-u", "-m", `outside ${this.report.steps}`]);
  }

  async outsideCommit(now) {
    if (now.lists.conflicted.length > 0) return null;
    const message = `Outside commit ${this.report.steps}`;
    if (now.lists.staged.length > 0 && this.random.chance(0.6)) return this.outside(["commit", "-q", "-m", message]);
    if (now.lists.unstaged.length === 0) this.editTracked();
    return this.outside(["commit", "-q", "-a", "-m", message]);
  }

  async outsideCheckout(now) {
    const targets = checkoutTargets(now);
    if (targets.length === 0) return null;
    return this.outside(["checkout", "-q", this.random.pick(targets)]);
  }
}
