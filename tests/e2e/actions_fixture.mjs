// Shared pieces of the end-to-end tests of repository actions: a repository
// with a local bare remote, menus opened by a right-click, plan reviews
// confirmed with a chosen option, and a drag from one row to another.

import { execFileSync } from "node:child_process";
import { realpathSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { PATIENCE, button, check, createRepository, element, git, textAt, writeFiles } from "./working_tree_fixture.mjs";

export { PATIENCE, button, check, element, git, textAt, writeFiles };

const quoted = (text) => (text.includes("'") ? `concat('${text.split("'").join(`', "'", '`)}')` : `'${text}'`);

// A commit of `files` with `subject` on the checked-out branch.
export function commit(repository, subject, files) {
  writeFiles(repository, files);
  git(repository, ["add", "."]);
  git(repository, ["commit", "-q", "-m", subject]);
  return git(repository, ["rev-parse", "HEAD"]).trim();
}

// A repository `name` with `files` committed on main, and a bare remote
// "origin" that has main and is its upstream.
export function createWithRemote(home, name, files) {
  const repository = createRepository(home, name, files);
  const remote = join(home, `${name}-remote.git`);
  execFileSync("git", ["init", "-q", "--bare", "-b", "main", remote]);
  git(repository, ["remote", "add", "origin", realpathSync(remote)]);
  git(repository, ["push", "-q", "-u", "origin", "main"]);
  return { repository, remote: realpathSync(remote) };
}

// The graph row of the commit whose subject is `subject`.
export const rowXpath = (subject) =>
  `//div[@role='row' and @data-commit][.//span[contains(@class,'graph-row__text') and normalize-space(.)=${quoted(subject)}]]`;

// Opens the context menu of the element for `xpath` as a right-click does.
export async function openMenu(driver, what, xpath) {
  const target = await element(driver, what, xpath);
  await driver.execute(
    `const node = arguments[0]; const box = node.getBoundingClientRect();
     const at = { bubbles: true, cancelable: true, clientX: box.left + 20, clientY: box.top + box.height / 2, button: 2 };
     node.dispatchEvent(new MouseEvent("mousedown", at));
     node.dispatchEvent(new MouseEvent("mouseup", at));
     node.dispatchEvent(new MouseEvent("contextmenu", at));`,
    [{ "element-6066-11e4-a52e-4f735466cecf": target }],
  );
  await element(driver, "the open context menu", "//ul[@role='menu' and contains(@class,'context-menu')]");
}

export async function chooseMenuItem(driver, label) {
  await driver.click(
    await element(driver, `the menu item ${label}`, `//ul[contains(@class,'context-menu')]//button[@role='menuitem'][normalize-space(span[1])=${quoted(label)}]`),
  );
}

// The open plan review titled `title`, once its plan is shown.
export const reviewXpath = (title) => `//form[@role='dialog' and @aria-label=${quoted(title)} and @aria-busy='false']`;

export async function waitForReview(driver, title) {
  return element(driver, `the review "${title}"`, reviewXpath(title));
}

// Picks `choice` (when the plan offers several) and runs it.
export async function confirmReview(driver, title, choice) {
  await waitForReview(driver, title);
  const dialog = reviewXpath(title);
  const radios = await driver.findAll(`form[aria-label="${title.replaceAll('"', '\\"')}"] input[type=radio]`);
  if (radios.length > 0) {
    await driver.click(await element(driver, `the option ${choice}`, `${dialog}//label[span[normalize-space(.)=${quoted(choice)}]]/input`));
  }
  await driver.click(await button(driver, choice, dialog));
  await waitFor(`the review "${title}" to close`, async () => ((await driver.findAll(`form[aria-label="${title.replaceAll('"', '\\"')}"]`)).length === 0 ? true : undefined), PATIENCE);
}

// Types `text` into the question dialog's field once the dialog has focused
// and selected it, so the selection does not swallow what was typed.
export async function answerQuestion(driver, text) {
  const field = "//form[contains(@class,'dialog--question')]//input";
  const input = await element(driver, "the question's field", field);
  await waitFor("the question's field focused", async () =>
    (await driver.execute("return document.activeElement === arguments[0];", [{ "element-6066-11e4-a52e-4f735466cecf": input }])) ? true : undefined,
    PATIENCE,
  );
  await driver.clear(input);
  await driver.type(input, text);
  const value = await driver.execute("return arguments[0].value;", [{ "element-6066-11e4-a52e-4f735466cecf": input }]);
  check(value === text, `the field reads ${JSON.stringify(value)}, not ${JSON.stringify(text)}`);
}

// Confirms the open question dialog with its action button `action`.
export async function confirmQuestion(driver, action) {
  await driver.click(await button(driver, action, "//form[contains(@class,'dialog--question')]"));
}

// The centre of the element for `xpath` in the page, and its height.
async function placeOf(driver, xpath) {
  return driver.execute(
    `const node = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
     const box = node.getBoundingClientRect();
     return { x: Math.round(box.left + box.width / 3), y: Math.round(box.top + box.height / 2), height: box.height };`,
    [xpath],
  );
}

// Drags the row for `fromXpath` onto the row for `toXpath`: `dy` pixels
// below the target row's middle (negative: above). Uses the driver's pointer
// actions; where the driver has none, the same mouse events from the page.
export async function dragRow(driver, fromXpath, toXpath, dy) {
  await element(driver, "the dragged row", fromXpath);
  await element(driver, "the target row", toXpath);
  const from = await placeOf(driver, fromXpath);
  const to = await placeOf(driver, toXpath);
  const target = { x: to.x, y: Math.round(to.y + dy) };
  try {
    await driver.perform([
      {
        type: "pointer",
        id: "mouse",
        parameters: { pointerType: "mouse" },
        actions: [
          { type: "pointerMove", origin: "viewport", x: from.x, y: from.y, duration: 0 },
          { type: "pointerDown", button: 0 },
          { type: "pointerMove", origin: "viewport", x: from.x, y: from.y + Math.sign(target.y - from.y) * 12, duration: 50 },
          { type: "pointerMove", origin: "viewport", x: target.x, y: target.y, duration: 100 },
          { type: "pointerUp", button: 0 },
        ],
      },
    ]);
    await driver.releaseActions().catch(() => undefined);
  } catch {
    await driver.execute(
      `const [from, to, fromX] = arguments;
       const row = document.evaluate(fromX, document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue;
       const at = (place) => ({ bubbles: true, cancelable: true, clientX: place.x, clientY: place.y, button: 0 });
       row.dispatchEvent(new MouseEvent("mousedown", at(from)));
       window.dispatchEvent(new MouseEvent("mousemove", at({ x: from.x, y: from.y + Math.sign(to.y - from.y) * 12 })));
       window.dispatchEvent(new MouseEvent("mousemove", at(to)));
       window.dispatchEvent(new MouseEvent("mouseup", at(to)));`,
      [from, target, fromXpath],
    );
  }
}

// Subjects of the checked-out branch, newest first.
export const subjects = (repository) => git(repository, ["log", "--format=%s"]).trim().split("\n");
