// The first-run set-up screen in the real window: a fresh home is a first
// run, so the set-up screen shows the tools found; "Generate a key for
// Quorvanta" runs the real ssh-keygen in the test's home and the screen shows
// the new public key, which is the key's .pub file. Removing the key (after
// the confirmation naming its files) deletes both files; the welcome screen
// follows the set-up.
//
//   node setup_ssh_key.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { existsSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { runWindowTest } from "./webdriver.mjs";
import { button, check, element, textAt, waitForText } from "./working_tree_fixture.mjs";

const SCREEN = "//main[@aria-label='Set-up']";
const SSH = `${SCREEN}//section[@aria-label='GitHub SSH key']`;
const PUBLIC_KEY = `${SSH}//output[@aria-label='Public key']`;

runWindowTest("setup_ssh_key.mjs", {}, async ({ driver, home, screenshotPath }) => {
  // The tools found: Git is there, as a program with its version.
  await element(driver, "the set-up screen", SCREEN);
  await waitForText(driver, "Git in the tool report", `${SCREEN}//li[@aria-label='Git']`, "Found");
  await element(driver, "the GitHub CLI in the tool report", `${SCREEN}//li[@aria-label='GitHub CLI (\`gh\`)']`);

  await driver.click(await button(driver, "Generate a key for Quorvanta", SSH));
  await waitForText(driver, "the selected key", SSH, "Quorvanta's own key is selected.");
  const shown = await textAt(driver, PUBLIC_KEY);
  const privateKey = join(home, ".ssh", "quorvanta", "github_ed25519");
  const [algorithm, data, ...comment] = readFileSync(`${privateKey}.pub`, "utf8").trim().split(" ");
  check(algorithm === "ssh-ed25519" && comment.join(" ") === "Quorvanta GitHub", `ssh-keygen wrote ${algorithm} … ${comment}`);
  check(shown === `${algorithm} ${data}`, `the screen shows ${JSON.stringify(shown)}, the .pub file holds ${data}`);
  check((statSync(privateKey).mode & 0o777) === 0o600, "the private key is readable by others");
  check((statSync(join(home, ".ssh", "quorvanta")).mode & 0o777) === 0o700, "the key folder is open to others");
  await button(driver, "Copy public key", SSH);
  if (screenshotPath) {
    await driver.execute("document.querySelector(\"section[aria-label='GitHub SSH key']\").scrollIntoView();");
    await driver.saveScreenshot(screenshotPath);
  }

  // Removing asks first, naming both files; then both are gone and a new key can be made.
  await driver.click(await button(driver, "Remove Quorvanta's key", SSH));
  const question = await element(driver, "the confirmation", "//*[@role='dialog' and @aria-label=\"Remove Quorvanta's SSH key\"]");
  const asked = await driver.text(question);
  check(asked.includes(privateKey) && asked.includes(`${privateKey}.pub`), `the confirmation reads ${asked}`);
  await driver.click(await button(driver, "Remove key", "//*[@role='dialog']"));
  await button(driver, "Generate a key for Quorvanta", SSH);
  check(!existsSync(privateKey) && !existsSync(`${privateKey}.pub`), "the key files are still there");
  check((await driver.findAll("output[aria-label='Public key']")).length === 0, "a public key is still shown");

  await driver.click(await button(driver, "Continue to Quorvanta", SCREEN));
  await button(driver, "Open a repository");

  // Settings offer the same: the tools and the key, which can be made again there.
  await driver.click(await button(driver, "Settings", "//header[contains(@class,'title-bar')]"));
  const settings = "//*[@role='dialog' and @aria-label='Settings']";
  await waitForText(driver, "Git in the settings' tool report", `${settings}//li[@aria-label='Git']`, "Found");
  await driver.click(await button(driver, "Generate a key for Quorvanta", `${settings}//section[@aria-label='GitHub SSH key']`));
  await waitForText(driver, "the key made in Settings", `${settings}//output[@aria-label='Public key']`, "ssh-ed25519 ");
  check(existsSync(privateKey), "the key made in Settings is not on disk");
  console.log("set-up screen: tools found, a generated SSH key and its public key, removal: passed");
});
