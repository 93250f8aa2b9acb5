// A repository with a local bare remote and a second clone of that remote
// that pushes to it, as a colleague would; and a long history made in one
// fast-import so the graph fills the window.

import { execFileSync } from "node:child_process";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { PATIENCE, commit, createWithRemote, element, git, textAt } from "./actions_fixture.mjs";
import { openAtStart } from "./working_tree_fixture.mjs";

// The repository the window opens (`repository`, main tracking origin/main),
// its bare remote, and `other`, a clone of the remote with its own identity.
export function createRemotePair(home, name, files) {
  const { repository, remote } = createWithRemote(home, name, files);
  const other = join(home, `${name}-colleague`);
  execFileSync("git", ["clone", "-q", remote, other]);
  git(other, ["config", "user.name", "Grace Hopper"]);
  git(other, ["config", "user.email", "grace@example.com"]);
  git(other, ["config", "commit.gpgsign", "false"]);
  openAtStart(home, repository);
  return { repository, remote, other };
}

// A commit of `files` in the colleague's clone, pushed to the remote's
// `branch`; answers its id.
export function pushFromColleague(other, branch, subject, files) {
  git(other, ["checkout", "-q", "-B", branch, `origin/${branch}`]);
  const id = commit(other, subject, files);
  git(other, ["push", "-q", "origin", `HEAD:refs/heads/${branch}`]);
  return id;
}

// `count` commits "History 1" … on the checked-out branch of `repository`.
export function addLongHistory(repository, count) {
  const branch = git(repository, ["symbolic-ref", "HEAD"]).trim();
  const chunks = [`reset ${branch}\nfrom ${git(repository, ["rev-parse", "HEAD"]).trim()}\n\n`];
  for (let index = 1; index <= count; index += 1) {
    const subject = `History ${index}`;
    const time = 1_700_000_000 + index * 60;
    chunks.push(`commit ${branch}\n`);
    chunks.push(`author Ada Lovelace <ada@example.com> ${time} +0000\ncommitter Ada Lovelace <ada@example.com> ${time} +0000\n`);
    chunks.push(`data ${Buffer.byteLength(subject)}\n${subject}\n\n`);
  }
  execFileSync("git", ["-C", repository, "fast-import", "--quiet"], { input: chunks.join("") });
  git(repository, ["reset", "-q", "--hard", branch]);
}

export const TITLE_BAR = "//header[contains(@class,'title-bar')]";

export const headBranch = (repository) => git(repository, ["symbolic-ref", "--short", "HEAD"]).trim();

// Waits until `test()` holds, naming `what` when it never does.
export const until = (what, test) => waitFor(what, () => (test() ? true : undefined), PATIENCE);

// Waits until the element for `xpath` reads all of `parts`; answers its text.
export async function readsAll(driver, what, xpath, parts) {
  let shown = null;
  try {
    await waitFor(what, async () => {
      shown = await textAt(driver, xpath);
      return shown !== null && parts.every((part) => shown.includes(part)) ? true : undefined;
    }, PATIENCE);
  } catch (failure) {
    throw new Error(`${failure.message}: it reads ${JSON.stringify(shown)}, wanted ${JSON.stringify(parts)}`);
  }
  return shown;
}

// Clicks the element for `xpath` after checking that it is what a pointer
// at its centre meets: nothing painted over it takes the click.
export async function clickOnTop(driver, what, xpath) {
  const target = await element(driver, what, xpath);
  const cover = await driver.execute(
    `const node = arguments[0];
     node.scrollIntoView({ block: "nearest" });
     const box = node.getBoundingClientRect();
     const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
     if (hit !== null && (hit === node || node.contains(hit))) return null;
     return hit === null ? "nothing" : hit.outerHTML.slice(0, 200);`,
    [{ "element-6066-11e4-a52e-4f735466cecf": target }],
  );
  if (cover !== null) throw new Error(`${what} lies under another element: ${cover}`);
  await driver.click(target);
}
