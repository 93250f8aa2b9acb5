// The real executable in a real window: starts Xvfb and WebKitWebDriver, lets
// the driver launch Quorvanta with "--automation", and checks the welcome
// screen and the command bridge as the page sees them.
//
//   node welcome_screen.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed.

import { spawn } from "node:child_process";
import { accessSync, constants, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { delimiter, join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

const SKIP = 77;
const [executable, screenshotPath] = process.argv.slice(2);

function findProgram(name) {
  for (const directory of (process.env.PATH ?? "").split(delimiter)) {
    const candidate = join(directory, name);
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {
      // not in this directory
    }
  }
  return null;
}

// Polls `attempt` until it returns something other than undefined.
async function waitFor(what, attempt, tries = 100) {
  let lastFailure;
  for (let round = 0; round < tries; round += 1) {
    try {
      const value = await attempt();
      if (value !== undefined) return value;
    } catch (failure) {
      lastFailure = failure;
    }
    await sleep(100);
  }
  throw new Error(`gave up waiting for ${what}${lastFailure ? `: ${lastFailure.message}` : ""}`);
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Starts Xvfb on a display it picks itself and answers the display's name.
function startXvfb(children) {
  const xvfb = spawn(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
    { stdio: ["ignore", "ignore", "pipe", "pipe"] },
  );
  children.push(xvfb);
  return new Promise((resolve, reject) => {
    let text = "";
    xvfb.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    xvfb.once("exit", (code) => reject(new Error(`Xvfb ended with status ${code}`)));
  });
}

class WebDriver {
  constructor(port) {
    this.base = `http://127.0.0.1:${port}`;
  }

  async request(method, path, body) {
    const response = await fetch(this.base + path, {
      method,
      headers: { "Content-Type": "application/json" },
      body: body === undefined ? undefined : JSON.stringify(body),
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

  async start(capabilities) {
    const value = await this.request("POST", "/session", { capabilities });
    this.sessionId = value.sessionId;
  }

  async find(xpath) {
    const found = await this.request("POST", this.session("/element"), {
      using: "xpath",
      value: xpath,
    });
    return Object.values(found)[0];
  }

  text(element) {
    return this.request("GET", this.session(`/element/${element}/text`));
  }

  // Runs `script` in the page; it ends by calling its last argument.
  executeAsync(script, args = []) {
    return this.request("POST", this.session("/execute/async"), { script, args });
  }

  screenshot() {
    return this.request("GET", this.session("/screenshot"));
  }

  end() {
    return this.request("DELETE", this.session(""));
  }
}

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

// Sends one call over the bridge and reports how it settled.
const CALL_BRIDGE = `
  const [name, args, done] = arguments;
  window.webkit.messageHandlers.quorvanta.postMessage({ name, args }).then(
    (value) => done({ value }),
    (reason) => done({ error: reason instanceof Error ? reason.message : String(reason) }),
  );`;

function check(condition, message) {
  if (!condition) throw new Error(message);
}

async function main() {
  if (!executable) {
    console.error("usage: node welcome_screen.mjs <quorvanta executable> [screenshot.png]");
    return 2;
  }
  for (const program of ["Xvfb", "WebKitWebDriver"]) {
    if (findProgram(program) === null) {
      console.log(`skipped: ${program} is not installed (Debian: xvfb, webkit2gtk-driver)`);
      return SKIP;
    }
  }

  const home = mkdtempSync(join(tmpdir(), "quorvanta-e2e-"));
  const children = [];
  let driver;
  try {
    const display = await startXvfb(children);
    const port = await freePort();
    const environment = {
      ...process.env,
      DISPLAY: display,
      HOME: home,
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_DATA_HOME: join(home, "data"),
      XDG_CACHE_HOME: join(home, "cache"),
    };
    delete environment.WAYLAND_DISPLAY;
    children.push(
      spawn("WebKitWebDriver", [`--port=${port}`], { env: environment, stdio: "inherit" }),
    );

    driver = new WebDriver(port);
    await waitFor("WebKitWebDriver", async () =>
      (await driver.request("GET", "/status")).ready ? true : undefined,
    );
    await driver.start({
      alwaysMatch: {
        "webkitgtk:browserOptions": { binary: executable, args: ["--automation"] },
      },
    });

    const open = await waitFor("the welcome screen", () =>
      driver.find("//button[normalize-space(.)='Open a repository']"),
    );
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
      missing.error === "command query_git_operation_log is missing its argument `path`",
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

    const refused = await driver.executeAsync(BREAK_POLICY);
    check(!refused.inlineScriptRan, "an inline script ran despite the security policy");

    if (screenshotPath) {
      // Two animation frames: the settled page has been painted once.
      await driver.executeAsync(
        "const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(done));",
      );
      writeFileSync(screenshotPath, Buffer.from(await driver.screenshot(), "base64"));
      console.log(`screenshot: ${screenshotPath}`);
    }
    console.log("welcome screen, command bridge and security policy: passed");
    return 0;
  } finally {
    if (driver?.sessionId) await driver.end().catch(() => undefined);
    for (const child of children.reverse()) child.kill();
    rmSync(home, { recursive: true, force: true });
  }
}

main().then(
  (status) => process.exit(status),
  (failure) => {
    console.error(`failed: ${failure.message}`);
    process.exit(1);
  },
);
