// The real executable in a real window: starts Xvfb and WebKitWebDriver, lets
// the driver launch Quorvanta with "--automation", and checks the welcome
// screen and the command bridge as the page sees them.
//
//   node welcome_screen.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { chmodSync, existsSync, mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";
import { PATIENCE } from "./working_tree_fixture.mjs";

// Tries an inline script and a connection to another origin, and reports
// once the page's security policy has refused both.
const BREAK_POLICY = `
  const done = arguments[0];
  const waiting = new Set(["script-src-elem", "connect-src"]);
  document.addEventListener("securitypolicyviolation", (event) => {
    waiting.delete(event.violatedDirective);
    if (waiting.size === 0) done({ inlineScriptRan: window.__inlineScriptRan === true });
  });
  const script = document.createElement("script");
  script.textContent = "window.__inlineScriptRan = true";
  document.body.appendChild(script);
  fetch("http://127.0.0.1:9/").catch(() => undefined);`;

// Sends one call over the bridge and reports how it settled: an answer in
// the reply, or a call number whose answer the window delivers to the page
// later (then also reported as \`later\`).
const CALL_BRIDGE = `
  const [name, args, done] = arguments;
  const failed = (reason) => done({ error: reason instanceof Error ? reason.message : String(reason) });
  const token = window.__quorvantaBridgeToken;
  window.webkit.messageHandlers.quorvanta.postMessage({ name, args, token }).then((reply) => {
    if (!("quorvantaCall" in reply)) return done({ value: reply.quorvantaAnswer });
    const page = window.__quorvantaReceiveAnswer;
    window.__quorvantaReceiveAnswer = (call, ok, text) => {
      if (call !== reply.quorvantaCall) return page(call, ok, text);
      window.__quorvantaReceiveAnswer = page;
      done(ok ? { value: JSON.parse(text), later: true } : { error: text, later: true });
    };
  }, failed);`;

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// The set-up screen probes the GitHub CLI with a time limit of its own. A
// stand-in first on PATH answers at once, so the screen's verdict never
// depends on how fast a real `gh` starts on a busy machine.
const start = {
  prepare: (home, environment) => {
    const directory = join(home, "stand-in-bin");
    mkdirSync(directory, { recursive: true });
    const probed = join(directory, "gh-was-asked");
    const program = join(directory, "gh");
    writeFileSync(
      program,
      [
        "#!/bin/sh",
        `: > '${probed}'`,
        `if [ "$1" = --version ]; then echo 'gh version 2.40.1 (2023-12-13)'; exit 0; fi`,
        "echo 'To get started with GitHub CLI, please run:  gh auth login' >&2",
        "exit 4",
        "",
      ].join("\n"),
    );
    chmodSync(program, 0o755);
    // Programs are looked up on the login shell's PATH first.
    const profile = `PATH='${directory}':"$PATH"\nexport PATH\n`;
    for (const name of [".profile", ".bash_profile", ".zprofile"]) writeFileSync(join(home, name), profile);
    environment.PATH = `${directory}:${environment.PATH}`;
    start.probed = probed;
  },
};

runWindowTest("welcome_screen.mjs", start, async ({ driver, home, screenshotPath }) => {
  // A fresh home is a first run: the set-up screen comes first. Its rows
  // grow as the tools answer, moving its button: a click that landed
  // elsewhere is made again.
  const leave = "//button[normalize-space(.)='Continue to Quorvanta']";
  await waitFor("the set-up screen", () => driver.find(leave));
  const open = await waitFor("the welcome screen", async () => {
    try {
      return await driver.find("//button[normalize-space(.)='Open a repository']");
    } catch {
      await driver.click(await driver.find(leave));
      return undefined;
    }
  }, PATIENCE);
  check((await driver.text(open)) === "Open a repository", "the button reads otherwise");

  // The recent list settles: either entries, "No recent repositories" or
  // the command's own error text, but no longer "Loading…".
  const recent = await driver.find("//section[@aria-label='Recent repositories']");
  await waitFor("the recent list", async () =>
    (await driver.text(recent)).includes("Loading…") ? undefined : true,
  );

  const unknown = await driver.executeAsync(CALL_BRIDGE, ["no_such_command", {}]);
  check(
    unknown.error === "unknown command: no_such_command",
    `an unknown command answered ${JSON.stringify(unknown)}`,
  );
  const missing = await driver.executeAsync(CALL_BRIDGE, ["query_git_operation_log", {}]);
  check(
    missing.error === "invalid args `path` for command `query_git_operation_log`: command query_git_operation_log missing required key path",
    `a call without its argument answered ${JSON.stringify(missing)}`,
  );
  const answered = await driver.executeAsync(CALL_BRIDGE, [
    "query_git_operation_log",
    { path: join(home, "no-repository") },
  ]);
  check(
    Array.isArray(answered.value) && answered.value.length === 0,
    `a synchronous command answered ${JSON.stringify(answered)}`,
  );

  // A command of the pool answers later, delivered to the page by its call number.
  const pooled = await driver.executeAsync(CALL_BRIDGE, ["list_installed_terminal_shells", {}]);
  check(pooled.later === true && pooled.value !== undefined, `a pooled command answered ${JSON.stringify(pooled)}`);

  // The desktop command reaches the real window through the window layer.
  const shown = await driver.executeAsync(CALL_BRIDGE, ["show_main_window", {}]);
  check(shown.value === null, `show_main_window answered ${JSON.stringify(shown)}`);

  // About, from the application menu, names the platform the window asked
  // the native side for and offers the support page.
  await driver.click(await driver.find("//button[@aria-label='Application menu']"));
  await driver.click(
    await waitFor("the About item", () =>
      driver.find("//button[@role='menuitem'][normalize-space(.)='About Quorvanta']"),
    ),
  );
  const about = await waitFor("the About dialog", () =>
    driver.find("//div[@role='dialog'][@aria-label='About Quorvanta']"),
  );
  await waitFor("the platform in About", async () =>
    (await driver.text(about)).includes("Built for linux on x86_64") ? true : undefined,
  );
  check(
    (await driver.find("//div[@aria-label='About Quorvanta']//button[normalize-space(.)='Support']")) !== undefined,
    "About offers no support link",
  );
  await driver.click(await driver.find("//div[@aria-label='About Quorvanta']//button[@title='Close (Escape)']"));

  const refused = await driver.executeAsync(BREAK_POLICY);
  check(!refused.inlineScriptRan, "an inline script ran despite the security policy");

  check(existsSync(start.probed), "the set-up screen asked another gh than the stand-in");

  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("welcome screen, command bridge and security policy: passed");
});
