// A small WebDriver client for WebKitWebDriver, and the start of the real
// executable under a private X display and home directory.

import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import {
  SKIP,
  freePort,
  killProcessTree,
  missingPrograms,
  runTest,
  startXvfb,
  stopAll,
  stopProcessesWithHome,
  waitFor,
} from "./harness.mjs";

// The README's pictures (scripts/readme-pictures.sh) are taken from a window
// that has settled, each with the boxes of what differs in every run by
// nature (`varying`: a process id), which the script does not compare.
const takingPictures = process.env.QUORVANTA_E2E_PICTURES === "1";
const SETTLED_MS = 3500;
const SETTLE_POLL_MS = 250;
const SETTLE_LIMIT_MS = 30_000;

export class WebDriver {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
  }

  async request(method, path, body, signal) {
    const response = await fetch(this.base + path, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal,
    });
    const answer = await response.json();
    if (!response.ok) {
      throw new Error(`${method} ${path}: ${answer.value?.error}: ${answer.value?.message}`);
    }
    return answer.value;
  }

  session(path) {
    return `/session/${this.sessionId}${path}`;
  }

  async start(capabilities, signal) {
    const value = await this.request("POST", "/session", { capabilities }, signal);
    this.sessionId = value.sessionId;
  }

  async find(xpath) {
    const found = await this.request("POST", this.session("/element"), {
      using: "xpath",
      value: xpath,
    });
    return Object.values(found)[0];
  }

  async findAll(css) {
    const found = await this.request("POST", this.session("/elements"), {
      using: "css selector",
      value: css,
    });
    return found.map((element) => Object.values(element)[0]);
  }

  text(element) {
    return this.request("GET", this.session(`/element/${element}/text`));
  }

  click(element) {
    return this.request("POST", this.session(`/element/${element}/click`), {});
  }

  attribute(element, name) {
    return this.request("GET", this.session(`/element/${element}/attribute/${name}`));
  }

  clear(element) {
    return this.request("POST", this.session(`/element/${element}/clear`), {});
  }

  type(element, text) {
    return this.request("POST", this.session(`/element/${element}/value`), { text });
  }

  // Runs `script` in the page and answers its return value.
  execute(script, args = []) {
    return this.request("POST", this.session("/execute/sync"), { script, args });
  }

  // Runs `script` in the page; it ends by calling its last argument.
  executeAsync(script, args = []) {
    return this.request("POST", this.session("/execute/async"), { script, args });
  }

  // Performs WebDriver input actions (pointer moves, presses, keys).
  perform(actions) {
    return this.request("POST", this.session("/actions"), { actions });
  }

  releaseActions() {
    return this.request("DELETE", this.session("/actions"));
  }

  screenshot() {
    return this.request("GET", this.session("/screenshot"));
  }

  // Waits for two animation frames, so the settled page has been painted.
  painted() {
    return this.executeAsync(
      "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));",
    );
  }

  async saveScreenshot(path, { varying } = {}) {
    await this.painted();
    if (!takingPictures) {
      writeFileSync(path, Buffer.from(await this.screenshot(), "base64"));
      console.log(`screenshot: ${path}`);
      return;
    }
    writeFileSync(path, Buffer.from(await this.settledScreenshot(), "base64"));
    writeFileSync(`${path}.varying.json`, JSON.stringify(varying ? await this.boxes(varying) : []));
    console.log(`picture: ${path}`);
  }

  // A screenshot once the window has shown the same for SETTLED_MS: overlay
  // scrollbars fade for seconds after a scroll, and lists refreshed on a
  // timer fill in (SETTLED_MS is longer than the agents panel's 3 s refresh).
  // Past SETTLE_LIMIT_MS the last one is taken as it is.
  async settledScreenshot() {
    const start = Date.now();
    let shot = await this.screenshot();
    let since = Date.now();
    while (Date.now() - since < SETTLED_MS) {
      if (Date.now() - start > SETTLE_LIMIT_MS) {
        console.error(`the window was still changing after ${SETTLE_LIMIT_MS} ms; its picture is the last screenshot`);
        break;
      }
      await sleep(SETTLE_POLL_MS);
      const next = await this.screenshot();
      if (next !== shot) since = Date.now();
      shot = next;
    }
    return shot;
  }

  // The boxes [left, top, right, bottom] of the elements `selector` finds, in the screenshot's pixels.
  boxes(selector) {
    return this.execute(
      `return [...document.querySelectorAll(arguments[0])].map((element) => {
         const box = element.getBoundingClientRect();
         const scale = window.devicePixelRatio;
         return [box.left, box.top, box.right, box.bottom].map((edge) => Math.round(edge * scale));
       });`,
      [selector],
    );
  }

  end() {
    return this.request("DELETE", this.session(""));
  }
}

// WebKitWebDriver picks a free port for the browser's inspector server and
// the browser binds it when it starts; when another process takes the port in
// between, the browser runs unreachable and the session request never ends.
// A session start therefore has a deadline and is tried again with a new
// driver and browser.
const SESSION_START_SECONDS = 60;
const SESSION_START_ATTEMPTS = 3;

// Starts WebKitWebDriver and, through it, the executable; answers the driver
// with its session.
async function startSession(executable, args, environment, children) {
  for (let attempt = 1; ; attempt += 1) {
    const port = await freePort();
    const webDriver = spawn("WebKitWebDriver", [`--port=${port}`], { env: environment, stdio: "inherit" });
    children.push(webDriver);
    const driver = new WebDriver(port);
    try {
      await waitFor("WebKitWebDriver", async () =>
        (await driver.request("GET", "/status")).ready ? true : undefined,
      );
      await driver.start(
        {
          alwaysMatch: {
            "webkitgtk:browserOptions": { binary: executable, args: ["--automation", ...args] },
          },
        },
        AbortSignal.timeout(SESSION_START_SECONDS * 1000),
      );
      return driver;
    } catch (failure) {
      if (attempt === SESSION_START_ATTEMPTS) throw failure;
      console.error(`the window's session did not start (${failure.message}); starting again`);
      killProcessTree(webDriver.pid);
      children.splice(children.indexOf(webDriver), 1);
    }
  }
}

// The inherited environment as the window gets it: without WAYLAND_DISPLAY
// (it runs under Xvfb) and without any GIT_* variable, since the window reads
// with the library only when none is set, as on a user's desktop. The
// private home and configuration directories keep the user's settings out.
function windowEnvironment(inherited) {
  return Object.fromEntries(
    Object.entries(inherited).filter(([name]) => !name.startsWith("GIT_") && name !== "WAYLAND_DISPLAY"),
  );
}

// The window's environment on `display`, with `home` as its home and its
// configuration, data and cache directories inside it.
export function homeEnvironment(display, home) {
  return {
    ...windowEnvironment(process.env),
    DISPLAY: display,
    HOME: home,
    XDG_CONFIG_HOME: join(home, "config"),
    XDG_DATA_HOME: join(home, "data"),
    XDG_CACHE_HOME: join(home, "cache"),
  };
}

function freshHome() {
  const fixed = process.env.QUORVANTA_E2E_HOME;
  if (!fixed) return mkdtempSync(join(tmpdir(), "quorvanta-e2e-"));
  rmSync(fixed, { recursive: true, force: true });
  mkdirSync(fixed, { recursive: true, mode: 0o700 });
  return fixed;
}

// Starts Xvfb (a screen of `screen`, "<width>x<height>"), WebKitWebDriver
// and the executable with `args` after "--automation", in a fresh home
// directory; `prepare(home, environment)` may fill the home first. Answers
// the driver and a function that stops everything and removes the home.
// QUORVANTA_E2E_HOME names the home instead (made afresh), so that paths the
// window shows are the same in every run (scripts/readme-pictures.sh).
export async function launch(executable, { args = [], prepare, screen } = {}) {
  const home = freshHome();
  const children = [];
  let driver;
  const stop = async () => {
    if (driver?.sessionId) await driver.end().catch(() => undefined);
    stopAll(children);
    // The browser and its helpers may outlive the driver and keep writing
    // their caches into the home: they are stopped before it is removed.
    await stopProcessesWithHome(home);
    rmSync(home, { recursive: true, force: true, maxRetries: 50, retryDelay: 100 });
  };
  try {
    const display = await startXvfb(children, screen);
    const environment = homeEnvironment(display, home);
    if (prepare) await prepare(home, environment);
    driver = await startSession(executable, args, environment, children);
    return { driver, home, stop };
  } catch (failure) {
    await stop();
    throw failure;
  }
}

// The frame of one window test, run as
// `node <script> <quorvanta executable> [screenshot.png] [<shot>…]`: skips (77, or fails under
// CI=true) without Xvfb, WebKitWebDriver or the programs in `needs`, starts the window with the
// other options (as for `launch`), runs `body({ driver, home, screenshotPath, shotPaths })`,
// saves a screenshot when the body fails, and always stops everything. `shots` names the
// further screenshots the test can take, for its usage line.
export function runWindowTest(script, { needs = [], shots = [], ...options }, body) {
  runTest(async () => {
    const [executable, screenshotPath, ...shotPaths] = process.argv.slice(2);
    if (!executable) {
      const further = shots.map((shot) => ` [${shot}]`).join("");
      console.error(`usage: node ${script} <quorvanta executable> [screenshot.png]${further}`);
      return 2;
    }
    const missing = missingPrograms(["Xvfb", "WebKitWebDriver", ...needs]);
    if (missing) {
      console.log(missing);
      return SKIP;
    }
    const { driver, home, stop } = await launch(executable, options);
    let failed = false;
    try {
      await body({ driver, home, screenshotPath, shotPaths });
      return 0;
    } catch (failure) {
      failed = true;
      if (screenshotPath) await driver.saveScreenshot(screenshotPath).catch(() => undefined);
      throw failure;
    } finally {
      // A failure to clean up never hides the test's own failure.
      await stop().catch((stopFailure) => {
        if (!failed) throw stopFailure;
        console.error(`and then failed to clean up: ${stopFailure.message}`);
      });
    }
  });
}
