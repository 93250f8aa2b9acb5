// The window keeps to the interface's origin: the view, sent to a data: page,
// a local http:// page, about:blank or another quorvanta:// host, stays on
// the interface (and the local server is never asked), and a call over the
// command bridge from a page of another origin (a sandboxed frame, whose
// origin is opaque) is refused while the same call from the interface is
// answered.
//
//   node bridge_origin.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { createServer } from "node:http";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";

const INTERFACE = "quorvanta://app/";
const FOREIGN_ORIGIN = "the command bridge answers only the Quorvanta interface";

// Calls an unknown command over the bridge, carrying what the page's own
// bridge module would, and reports the page's origin and how the call settled.
const CALL_FROM_PAGE = `
  const done = arguments[0];
  const report = (settled) => done({ origin: location.origin, ...settled });
  const handler = window.webkit?.messageHandlers?.quorvanta;
  if (!handler) return report({ error: "no bridge in this page" });
  let token;
  try { token = window.top.__quorvantaBridgeToken; } catch { token = undefined; }
  handler.postMessage({ name: "no_such_command", args: {}, token }).then(
    (reply) => report({ reply }),
    (failure) => report({ error: failure instanceof Error ? failure.message : String(failure) }));`;

function check(condition, message) {
  if (!condition) throw new Error(message);
}

function startServer() {
  const requests = [];
  const server = createServer((request, response) => {
    requests.push(request.url);
    response.writeHead(200, { "Content-Type": "text/html" }).end("<p>another origin</p>");
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve({ server, requests })));
}

const { server, requests } = await startServer();

runWindowTest("bridge_origin.mjs", {}, async ({ driver, screenshotPath }) => {
  try {
    const setUp = "//button[normalize-space(.)='Continue to Quorvanta']";
    await waitFor("the interface", () => driver.find(setUp));
    // A refused navigation never finishes loading: the driver gives up after this long.
    await driver.request("POST", driver.session("/timeouts"), { pageLoad: 3000 });

    const elsewhere = [
      "data:text/html,<p>another origin</p>",
      `http://127.0.0.1:${server.address().port}/page`,
      "about:blank",
      "quorvanta://elsewhere/",
    ];
    for (const target of elsewhere) {
      await driver.request("POST", driver.session("/url"), { url: target }).catch(() => undefined);
      const shown = await driver.request("GET", driver.session("/url"));
      check(shown === INTERFACE, `after going to ${target} the view shows ${shown}`);
      await driver.find(setUp);
    }
    check(requests.length === 0, `the local server was asked for ${requests.join(", ")}`);

    const fromInterface = await driver.executeAsync(CALL_FROM_PAGE);
    check(
      fromInterface.origin === "quorvanta://app" && fromInterface.error === "unknown command: no_such_command",
      `the interface's call settled as ${JSON.stringify(fromInterface)}`,
    );

    await driver.execute(`
      const frame = document.createElement("iframe");
      frame.id = "another-origin";
      frame.setAttribute("sandbox", "allow-scripts");
      document.body.appendChild(frame);`);
    const frame = await driver.request("POST", driver.session("/element"), {
      using: "xpath",
      value: "//iframe[@id='another-origin']",
    });
    await driver.request("POST", driver.session("/frame"), { id: frame });
    const fromFrame = await driver.executeAsync(CALL_FROM_PAGE);
    await driver.request("POST", driver.session("/frame/parent"), {});
    check(fromFrame.origin === "null", `the sandboxed frame's origin is ${fromFrame.origin}`);
    check(fromFrame.error === FOREIGN_ORIGIN, `the frame's call settled as ${JSON.stringify(fromFrame)}`);

    if (screenshotPath) await driver.saveScreenshot(screenshotPath);
    console.log("the window keeps to the interface's origin: passed");
  } finally {
    server.close();
  }
});
