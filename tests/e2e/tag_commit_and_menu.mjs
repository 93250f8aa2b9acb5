// A tag's commit in the real window: a commit that only its tag reaches opens
// in the history like any other, with no alert, and stays there when the
// history is read again (F5) after a commit made outside; a jump that fails under
// a filter alerts, and the alert goes once a commit is selected. The
// history's menu offers the actions that rewrite HEAD's history only on
// commits HEAD reaches.
//
//   node tag_commit_and_menu.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { PATIENCE, check, commit, element, git, openMenu, rowXpath } from "./actions_fixture.mjs";
import { createRepository, openAtStart } from "./working_tree_fixture.mjs";

let repository;

const start = {
  prepare: (home) => {
    repository = createRepository(home, "garden", { "garden.txt": "soil\n" });
    commit(repository, "Plant apples", { "apples.txt": "apples\n" });
    git(repository, ["switch", "-q", "-c", "other"]);
    commit(repository, "Other bed", { "other.txt": "other\n" });
    git(repository, ["switch", "-q", "-c", "release-line", "main"]);
    commit(repository, "Tagged release", { "release.txt": "release\n" });
    git(repository, ["tag", "-a", "-m", "lonely", "v-lonely"]);
    git(repository, ["switch", "-q", "main"]);
    git(repository, ["branch", "-q", "-D", "release-line"]);
    commit(repository, "Plant beans", { "beans.txt": "beans\n" });
    openAtStart(home, repository);
  },
};

const ALERT = "//div[contains(@class,'notice--alert')]";
const sidebarTag = (name) => `//li[@data-reference='refs/tags/${name}']/button[contains(@class,'reference__name')]`;
const selectedRow = (subject) => `${rowXpath(subject)}[@aria-selected='true']`;
const menuItems = (driver) =>
  driver.execute(
    "return [...document.querySelectorAll(\"ul.context-menu button[role='menuitem'] span:first-child\")].map((span) => span.textContent.trim());",
  );
const alerts = async (driver) => (await driver.findAll(".notice--alert")).length;

runWindowTest("tag_commit_and_menu.mjs", start, async ({ driver, screenshotPath }) => {
  await element(driver, "the newest commit", rowXpath("Plant beans"));

  // The tag's commit, which no branch reaches, opens selected and nothing alerts.
  await driver.click(await element(driver, "v-lonely in the sidebar", sidebarTag("v-lonely")));
  await element(driver, "the tag's commit selected", selectedRow("Tagged release"));
  check((await alerts(driver)) === 0, "an alert was shown for the tag's commit");

  // The menu offers the rewrites of HEAD's history where HEAD reaches the
  // commit only; a fix-up needs a commit below that has a parent.
  const REWRITES = ["Edit message…", "Stop here to edit…", "Fix up into the commit below…", "Drop commit…", "Interactive rebase from here…"];
  for (const [subject, offered] of [
    ["Other bed", []],
    ["Tagged release", []],
    ["Plant beans", REWRITES],
    ["Plant apples", REWRITES.filter((label) => !label.startsWith("Fix up"))],
  ]) {
    await openMenu(driver, `the menu of ${subject}`, rowXpath(subject));
    const items = await menuItems(driver);
    check(items.includes("Revert…"), `the menu of ${subject} reads ${JSON.stringify(items)}`);
    check(
      JSON.stringify(REWRITES.filter((label) => items.includes(label))) === JSON.stringify(offered),
      `the menu of ${subject} reads ${JSON.stringify(items)}`,
    );
    await driver.execute('document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));');
    await waitFor("the menu closed", async () => ((await driver.findAll("ul.context-menu")).length === 0 ? true : undefined), PATIENCE);
  }

  // A commit made outside reads the history again; the tag's commit stays,
  // selected.
  await driver.click(await element(driver, "v-lonely in the sidebar", sidebarTag("v-lonely")));
  await element(driver, "the tag's commit selected", selectedRow("Tagged release"));
  commit(repository, "Plant peas", { "peas.txt": "peas\n" });
  // Read again as the user asks for it (F5).
  await driver.execute("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'F5' }));");
  await element(driver, "the commit made outside", rowXpath("Plant peas"));
  await element(driver, "the tag's commit still selected after the refresh", selectedRow("Tagged release"));

  // Under a filter that leaves the tag listed but not walked, the jump fails
  // and says so; selecting a commit withdraws that alert.
  const filter = await element(driver, "the reference filter", "//input[@aria-label='Reference filter']");
  await driver.type(filter, "-other");
  await waitFor("the filtered history", async () => ((await driver.findAll("div[role='row'][data-commit]")).length === 4 ? true : undefined), PATIENCE);
  await driver.click(await element(driver, "v-lonely in the sidebar", sidebarTag("v-lonely")));
  await element(driver, "the jump's alert", `${ALERT}[contains(., 'not reachable from the current history filter')]`);
  await driver.click(await element(driver, "a row", rowXpath("Plant apples")));
  await element(driver, "the selected row", selectedRow("Plant apples"));
  await waitFor("the alert withdrawn", async () => ((await alerts(driver)) === 0 ? true : undefined), PATIENCE);
  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("a tag's commit opened without an alert and stayed through a refresh, a failed jump's alert went, rewrites only where HEAD reaches: passed");
});
