// The history view away from its first page, in the real window, on a wide
// history (25 branches side by side below 100 newer commits): scrolled to
// depth, a commit in a lane beyond 16 is selected and its marker drawn inside
// the graph column, whose width never changed; a tag deep in the history is
// reached without paging down to it; staging a line there reads no history
// page and keeps the rows shown; a branch that `git` makes outside the
// program appears once the window gets the focus, at the same place. The
// window runs with "-v", and its diagnostics log counts the pages read.
//
//   node history_at_depth.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { execFileSync } from "node:child_process";
import { historyPageReads, waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import {
  PATIENCE,
  button,
  check,
  createRepository,
  element,
  git,
  openAtStart,
  openWorkingTreeFile,
  writeFiles,
} from "./working_tree_fixture.mjs";

const BRANCHES = 25;
const STEPS = 32;
const NEWER = 100;
const NOTES = "alpha\nbeta\ngamma\n";

// Adds the wide history on top of the repository's first commit.
function addWideHistory(repository) {
  const root = git(repository, ["rev-parse", "HEAD"]).trim();
  const chunks = [];
  let mark = 0;
  let time = 1_700_000_000;
  const commit = (ref, subject, from) => {
    mark += 1;
    time += 60;
    chunks.push(`commit ${ref}\nmark :${mark}\n`);
    chunks.push(`author Ada Lovelace <ada@example.com> ${time} +0000\n`);
    chunks.push(`committer Ada Lovelace <ada@example.com> ${time} +0000\n`);
    chunks.push(`data ${Buffer.byteLength(subject)}\n${subject}\n`);
    chunks.push(`from ${from}\n\n`);
    return `:${mark}`;
  };
  const tips = Array.from({ length: BRANCHES }, () => root);
  for (let step = 0; step < STEPS; step += 1) {
    for (let branch = 0; branch < BRANCHES; branch += 1) {
      tips[branch] = commit(`refs/heads/wide/${branch}`, `Wide ${branch} step ${step}`, tips[branch]);
      if (branch === 3 && step === 1) chunks.push(`reset refs/tags/deep-tag\nfrom ${tips[branch]}\n\n`);
    }
  }
  let main = root;
  for (let index = 0; index < NEWER; index += 1) main = commit("refs/heads/main", `Newer ${index}`, main);
  execFileSync("git", ["-C", repository, "fast-import", "--quiet", "--force"], { input: chunks.join("") });
  git(repository, ["reset", "-q", "--hard", "main"]);
}

// What the list shows: its scroll position, the commits of its rows in view
// and the graph column's width.
const SHOWN = `
  const scroller = document.querySelector('.history__scroller');
  const box = scroller.getBoundingClientRect();
  const rows = [...document.querySelectorAll('.graph-row[data-commit]')]
    .filter((row) => { const r = row.getBoundingClientRect(); return r.top >= box.top && r.bottom <= box.bottom; })
    .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top);
  return {
    scrollTop: scroller.scrollTop,
    ids: rows.map((row) => row.dataset.commit),
    graphWidth: document.querySelector('.graph-row__graph').getBoundingClientRect().width,
    selected: document.querySelector('.graph-row.is-selected')?.dataset.commit ?? null,
  };`;
const shown = (driver) => driver.execute(SHOWN);
// Runs `script` in the page; a null answer (WebDriver's undefined) means "not yet".
const attempt = async (driver, script) => (await driver.execute(script)) ?? undefined;

// The repository the window opens, made in the test's home.
let repository;

const start = {
  args: ["-v"],
  prepare: (home) => {
    repository = createRepository(home, "wide", { "notes.txt": NOTES });
    addWideHistory(repository);
    writeFiles(repository, { "notes.txt": `${NOTES}added line\n` });
    openAtStart(home, repository);
  },
};

runWindowTest("history_at_depth.mjs", start, async ({ driver, home, screenshotPath }) => {
  await element(driver, "the first history row", "//div[contains(@class,'graph-row') and @data-commit]");
  // Side panes narrow enough that the history has room for every column
  // once a selected commit opens the review pane, and a review pane as wide
  // open as empty: the list keeps its width, so any change of the graph
  // column's width comes from the depth.
  await driver.execute(
    "window.__replaced = true; localStorage.setItem('quorvanta.size:sidebar', '200'); localStorage.setItem('quorvanta.size:review', '280'); location.reload();",
  );
  await waitFor("the first history row after the reload", () =>
    driver.execute("return !window.__replaced && document.querySelector('.graph-row[data-commit]') ? true : undefined"),
  );
  const atTop = await waitFor("the history laid out after the reload", () => shown(driver).catch(() => undefined), PATIENCE);

  // Scroll down until a commit in a lane beyond 16 is in view past the first page.
  const far = await waitFor(
    "a far-lane commit at depth",
    () =>
      attempt(driver, `
        const scroller = document.querySelector('.history__scroller');
        const box = scroller.getBoundingClientRect();
        const row = [...document.querySelectorAll('.graph-row[data-commit]')].find((row) => {
          const r = row.getBoundingClientRect();
          return Number(row.getAttribute('aria-rowindex')) > 300 && r.top >= box.top && r.bottom <= box.bottom &&
            Number(row.querySelector('circle.dot').dataset.lane) > 16;
        });
        if (row) return row.dataset.commit;
        scroller.scrollTop += 600;
        return undefined;`),
    PATIENCE,
  );
  await driver.execute(
    `document.querySelector('.graph-row[data-commit="${far}"]').dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))`,
  );
  const marker = await waitFor("the selected commit's marker", () =>
    attempt(driver, 
      `const row = document.querySelector('.graph-row.is-selected[data-commit="${far}"]');
       const ring = row?.querySelector('.dot-ring');
       if (!ring) return undefined;
       const svg = row.querySelector('svg').getBoundingClientRect();
       const dot = ring.getBoundingClientRect();
       return { inside: dot.left >= svg.left && dot.right <= svg.right, lane: row.querySelector('circle.dot').dataset.lane };`,
    ),
  );
  check(marker.inside, `the marker of the commit in lane ${marker.lane} lies outside the graph column`);
  // Depth took pages past the first, and the log counted them: the counts
  // below that must stay still can tell a page read.
  check(historyPageReads(home) >= 2, `the log counted ${historyPageReads(home)} history pages to reach depth`);
  const deep = await shown(driver);
  check(deep.graphWidth === atTop.graphWidth, `the graph column went from ${atTop.graphWidth} to ${deep.graphWidth} px`);

  // A tag deep in the history: the tagged commit selected in view, through an
  // anchored page (which reads no page from the top) or the rows read already.
  const pagesBeforeJump = historyPageReads(home);
  const tagged = git(repository, ["rev-parse", "deep-tag"]).trim();
  await driver.click(await element(driver, "the tag in the sidebar", "//button[@class='reference__name'][.//span[.='deep-tag']]"));
  await waitFor("the tagged commit selected in view", async () => {
    const now = await shown(driver);
    return now.selected === tagged && now.ids.includes(tagged) ? true : undefined;
  }, PATIENCE);
  const jumpPages = historyPageReads(home) - pagesBeforeJump;
  check(jumpPages === 0, `the jump to the tag paged down through ${jumpPages} history pages`);

  // Stage a line at this depth: the same rows stay, no history query goes out.
  const before = await shown(driver);
  await openWorkingTreeFile(driver, "unstaged", "notes.txt");
  const pagesBeforeStaging = historyPageReads(home);
  await driver.click(
    await element(
      driver,
      "the added line",
      "//div[contains(@class,'patch-line--addition')][span[@class='patch-line__content' and .='+added line']]",
    ),
  );
  await driver.click(await button(driver, "Stage line"));
  await waitFor("the staged line", () =>
    git(repository, ["show", ":notes.txt"]) === `${NOTES}added line\n` ? true : undefined,
    PATIENCE,
  );
  await element(driver, "notes.txt in the staged list", "//li[@data-list='staged' and @data-path='notes.txt']");
  const afterStaging = await shown(driver);
  const stagingPages = historyPageReads(home) - pagesBeforeStaging;
  check(stagingPages === 0, `staging read ${stagingPages} history pages`);
  check(
    afterStaging.scrollTop === before.scrollTop && JSON.stringify(afterStaging.ids) === JSON.stringify(before.ids),
    "the rows in view changed after staging",
  );

  // A branch made by Git outside the program: noticed when the window gets the focus.
  const target = before.ids[Math.floor(before.ids.length / 2)];
  git(repository, ["branch", "made-outside", target]);
  const pagesBeforeFocus = historyPageReads(home);
  await driver.execute("window.dispatchEvent(new Event('focus'))");
  await waitFor("the new branch's label on its row", () =>
    attempt(driver, 
      `const row = document.querySelector('.graph-row[data-commit="${target}"]');
       return row && row.textContent.includes('made-outside') ? true : undefined;`,
    ),
    PATIENCE,
  ).catch(async (failure) => {
    // Whether the history was read after the focus, and what the page shows,
    // tell a missed refresh from a slow one.
    const row = await driver.execute(
      `const row = document.querySelector('.graph-row[data-commit="${target}"]');
       return row ? row.textContent : "no row for the commit";`,
    );
    const sidebar = await driver.execute("return document.body.textContent.includes('made-outside');");
    throw new Error(
      `${failure.message} (history pages read since the focus: ${historyPageReads(home) - pagesBeforeFocus}; ` +
        `the row reads ${JSON.stringify(row)}; the sidebar names the branch: ${sidebar})`,
    );
  });
  const afterFocus = await shown(driver);
  check(afterFocus.ids[0] === before.ids[0], `the first row in view went from ${before.ids[0]} to ${afterFocus.ids[0]}`);

  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("far-lane marker at depth, tag jump, staging at depth and a branch made outside: passed");
});
