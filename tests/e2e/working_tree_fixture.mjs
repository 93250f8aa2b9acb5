// Shared pieces of the working-tree end-to-end tests: a small repository
// with a fixed identity, a saved session that opens it, and the steps that
// bring up its working-tree view.

import { execFileSync } from "node:child_process";
import { mkdirSync, realpathSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";

export function check(condition, message) {
  if (!condition) throw new Error(message);
}

// Runs Git in `repository` and answers its standard output.
export function git(repository, args) {
  return execFileSync("git", ["-C", repository, ...args], {
    encoding: "utf8",
    stdio: ["ignore", "pipe", "pipe"],
    env: {
      ...process.env,
      GIT_CONFIG_NOSYSTEM: "1",
      GIT_AUTHOR_DATE: "2024-01-01T10:00:00Z",
      GIT_COMMITTER_DATE: "2024-01-01T10:00:00Z",
    },
  });
}

// A repository at `home`/`name` on branch main with one commit of `files`.
export function createRepository(home, name, files) {
  const path = join(home, name);
  execFileSync("git", ["init", "-q", "-b", "main", path]);
  git(path, ["config", "user.name", "Ada Lovelace"]);
  git(path, ["config", "user.email", "ada@example.com"]);
  git(path, ["config", "commit.gpgsign", "false"]);
  writeFiles(path, files);
  git(path, ["add", "."]);
  git(path, ["commit", "-q", "-m", "Start"]);
  return realpathSync(path);
}

export function writeFiles(path, files) {
  for (const [file, content] of Object.entries(files)) writeFileSync(join(path, file), content);
}

// Saves the session that opens `path` and then `others` as tabs, `path` shown.
export function openAtStart(home, path, ...others) {
  const paths = [path, ...others];
  mkdirSync(join(home, "config", "quorvanta"), { recursive: true });
  writeFileSync(
    join(home, "config", "quorvanta", "repositories.json"),
    JSON.stringify({
      version: 2,
      lastRepository: path,
      recentPaths: paths,
      openPaths: paths,
      activeRepository: path,
    }),
  );
}

// Attempts 100 ms apart: Git runs can be slow on a busy machine.
export const PATIENCE = 300;

const quoted = (text) => (text.includes("'") ? `concat('${text.split("'").join(`', "'", '`)}')` : `'${text}'`);

// Finds the element for `xpath`, waiting until it is there.
export const element = (driver, what, xpath) => waitFor(what, () => driver.find(xpath), PATIENCE);

// The button reading `text`, once it is enabled (actions turn buttons off while they run).
export const button = (driver, text, within = "") =>
  element(driver, `the enabled button ${text}`, `${within}//button[normalize-space(.)=${quoted(text)} and not(@disabled)]`);

// The console below the repository view, and the title bar's button that opens it.
export const CONSOLE = "//section[@aria-label='Console']";
export const openConsole = async (driver) =>
  driver.click(await button(driver, "Console", "//header[contains(@class,'title-bar')]"));

// Chooses the "Uncommitted changes" row and the file in the list.
export async function openWorkingTreeFile(driver, list, file) {
  await driver.click(await element(driver, "the uncommitted-changes row", "//div[contains(@class,'uncommitted-row')]"));
  await driver.click(
    await element(
      driver,
      `${file} in the ${list} list`,
      `//li[@data-list=${quoted(list)} and @data-path=${quoted(file)}]`,
    ),
  );
}

// The text content of the first element for `xpath`, or null.
export const textAt = (driver, xpath) =>
  driver.execute(
    "const node = document.evaluate(arguments[0], document, null, XPathResult.FIRST_ORDERED_NODE_TYPE, null).singleNodeValue; return node ? node.textContent : null;",
    [xpath],
  );

// Waits until the element for `xpath` holds `text`.
export function waitForText(driver, what, xpath, text) {
  return waitFor(what, async () => {
    const found = await textAt(driver, xpath);
    return found?.includes(text) ? true : undefined;
  }, PATIENCE).catch(async (failure) => {
    throw new Error(`${failure.message} (it reads ${JSON.stringify(await textAt(driver, xpath))})`);
  });
}
