// The menu's "Check for updates…" in the real window: the page's menu item
// goes through the window's menu-event handler, the interface starts the
// check, and the updater asks a local HTTPS update service (its own test
// authority, made here with openssl) and shows the service's answer.
//
//   node update_check.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb, WebKitWebDriver or openssl is not
// installed, and fails under CI=true.

import { execFileSync } from "node:child_process";
import { generateKeyPairSync, randomBytes, sign } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:https";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { SKIP, missingPrograms, runTest, waitFor } from "./harness.mjs";
import { launch } from "./webdriver.mjs";

const [executable, screenshotPath] = process.argv.slice(2);

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// A certificate authority and a certificate for 127.0.0.1 signed by it.
function makeCertificates(directory) {
  const openssl = (...args) => execFileSync("openssl", args, { cwd: directory, stdio: "pipe" });
  const curve = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"];
  openssl("req", "-x509", ...curve, "-keyout", "authority.key", "-out", "authority.pem", "-days", "1",
    "-subj", "/CN=Quorvanta test authority",
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign");
  openssl("req", ...curve, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1");
  writeFileSync(
    join(directory, "server.ext"),
    "subjectAltName=IP:127.0.0.1\nbasicConstraints=critical,CA:FALSE\n" +
      "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n",
  );
  openssl("x509", "-req", "-in", "server.csr", "-CA", "authority.pem", "-CAkey", "authority.key",
    "-CAcreateserial", "-out", "server.pem", "-days", "1", "-extfile", "server.ext");
  return {
    authority: join(directory, "authority.pem"),
    key: readFileSync(join(directory, "server.key")),
    cert: readFileSync(join(directory, "server.pem")),
  };
}

// Serves latest.json announcing 9.1.0, with its release record for the
// platform, arch and channel asked for signed by `signingKey`, and records
// every request.
function startService(certificates, signingKey) {
  const requests = [];
  const server = createServer({ key: certificates.key, cert: certificates.cert }, (request, response) => {
    requests.push({ url: request.url, headers: request.headers });
    if (!request.url.startsWith("/updates/latest.json?")) {
      response.writeHead(404).end();
      return;
    }
    const { port } = server.address();
    const query = new URL(request.url, "https://127.0.0.1").searchParams;
    const record =
      "quorvanta release record 1\nversion=9.1.0\n" +
      `channel=${request.headers["x-quorvanta-update-channel"]}\n` +
      `platform=${query.get("platform")}\narch=${query.get("arch")}\n` +
      `size=1234\nsha256=${randomBytes(32).toString("hex")}\n`;
    response.writeHead(200, { "Content-Type": "application/json" });
    response.end(
      JSON.stringify({
        version: "9.1.0",
        notes: "Served by the local test service.",
        url: `https://127.0.0.1:${port}/packages/quorvanta-9.1.0.tar.gz`,
        size: 1234,
        signature: randomBytes(64).toString("base64"),
        record,
        recordSignature: sign(null, Buffer.from(record), signingKey).toString("base64"),
      }),
    );
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, requests, port: server.address().port }));
  });
}

async function main() {
  if (!executable) {
    console.error("usage: node update_check.mjs <quorvanta executable> [screenshot.png]");
    return 2;
  }
  const missing = missingPrograms(["Xvfb", "WebKitWebDriver", "openssl"]);
  if (missing) {
    console.log(missing);
    return SKIP;
  }

  const tls = mkdtempSync(join(tmpdir(), "quorvanta-e2e-tls-"));
  const certificates = makeCertificates(tls);
  const signing = generateKeyPairSync("ed25519");
  const { server, requests, port } = await startService(certificates, signing.privateKey);
  const prepare = (home) => {
    const configuration = join(home, "config", "quorvanta");
    mkdirSync(configuration, { recursive: true });
    writeFileSync(
      join(configuration, "updates.json"),
      JSON.stringify({
        serviceUrl: `https://127.0.0.1:${port}`,
        publicKey: Buffer.from(signing.publicKey.export({ format: "jwk" }).x, "base64url").toString("base64"),
        trustedCertificates: certificates.authority,
      }),
    );
  };

  let session;
  try {
    session = await launch(executable, { prepare });
    const { driver, home } = session;
    const menu = await waitFor("the application menu", () =>
      driver.find("//button[@aria-label='Application menu']"),
    );
    check(requests.length === 0, "the service was asked before the menu was used");
    await driver.click(menu);
    await driver.click(await driver.find("//button[@role='menuitem' and normalize-space(.)='Check for updates…']"));

    const dialog = await waitFor("the update dialog's answer", async () => {
      const found = await driver.find("//div[@role='dialog' and @aria-label='Updates']");
      const text = await driver.text(found);
      return text.includes("Checking for updates") ? undefined : text;
    });
    check(
      dialog.includes("Quorvanta 9.1.0 is available (this is 1.1.3)."),
      `the dialog reads: ${dialog}`,
    );
    check(dialog.includes("Served by the local test service."), `the notes are missing: ${dialog}`);
    await driver.find("//button[normalize-space(.)='Install update']");

    check(requests.length === 1, `the service saw ${requests.length} requests`);
    const [asked] = requests;
    const query = new URL(asked.url, "https://127.0.0.1").searchParams;
    check(query.get("version") === "1.1.3" && query.get("platform") === "linux" && query.get("arch"),
      `the query was ${asked.url}`);
    check(asked.headers["x-quorvanta-update-check-source"] === "manual", "the source header is wrong");
    check(asked.headers["x-quorvanta-update-channel"] === "stable", "the channel header is wrong");
    const id = readFileSync(join(home, "config", "quorvanta", "install-id"), "utf8");
    check(asked.headers["x-quorvanta-install-id"] === id, "the install id header is not the stored id");

    if (screenshotPath) await driver.saveScreenshot(screenshotPath);
    console.log("update check from the menu: passed");
    return 0;
  } finally {
    await session?.stop();
    server.close();
    rmSync(tls, { recursive: true, force: true });
  }
}

runTest(main);
