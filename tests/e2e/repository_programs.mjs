// A repository that arrived as files and names its own programs for every
// configuration key that names one (filters, diff drivers, signature
// programs, the file-system monitor, transport and credential programs), and
// has every hook, and remotes whose fetch would start programs of its own.
// Opened in the window, its history, a commit's details, its
// patches and blame are shown, the working tree is polled and an automatic
// fetch runs: none of its programs runs. Then a commit the user starts runs
// its hooks as Git would. The page's stored data is its owner's alone, also
// what an earlier run left with looser modes.
//
//   node repository_programs.mjs <quorvanta executable> [screenshot.png]
//
// Exits 77 (CTest's skip code) when Xvfb or WebKitWebDriver is not installed,
// and fails under CI=true.

import { execFileSync } from "node:child_process";
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, realpathSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { waitFor } from "./harness.mjs";
import { runWindowTest } from "./webdriver.mjs";

function check(condition, message) {
  if (!condition) throw new Error(message);
}

const PROGRAM_KEYS = [
  "filter.f.clean",
  "filter.f.smudge",
  "filter.p.process",
  "diff.d.textconv",
  "diff.d.command",
  "diff.external",
  "gpg.program",
  "gpg.ssh.program",
  "gpg.x509.program",
  "core.fsmonitor",
  "remote.origin.uploadpack",
  "remote.origin.receivepack",
  "core.sshCommand",
  "credential.helper",
  "core.askPass",
];
const HOOKS = [
  "pre-commit", "prepare-commit-msg", "commit-msg", "post-commit", "post-checkout", "post-merge",
  "pre-push", "reference-transaction", "post-index-change", "fsmonitor-watchman", "pre-auto-gc",
  "post-rewrite", "push-to-checkout", "sendemail-validate", "pre-rebase", "post-update",
];

const paths = (home) => ({
  repository: join(home, "hostile"),
  remote: join(home, "remote.git"),
  markers: join(home, "markers"),
  marker: join(home, "marker"),
});

function prepare(home, environment) {
  const { repository, remote, markers, marker } = paths(home);
  const git = (args, cwd = repository) =>
    execFileSync("git", ["-C", cwd, ...args], { env: environment, stdio: ["pipe", "pipe", "pipe"] }).toString();
  mkdirSync(markers);
  writeFileSync(join(home, ".gitconfig"), "[user]\n\tname = Ada\n\temail = ada@example.com\n");
  // A filter passes its input through; no other program reads Git's input
  // (a commit's message comes on it).
  writeFileSync(
    marker,
    `#!/bin/sh\necho "$0 $*" > "${markers}/program-$$"\ncase "$1" in filter.*) exec cat ;; esac\n`,
  );
  chmodSync(marker, 0o755);

  execFileSync("git", ["init", "-q", "--bare", remote], { env: environment });
  execFileSync("git", ["init", "-q", "-b", "main", repository], { env: environment });
  writeFileSync(
    join(repository, ".gitattributes"),
    "*.txt filter=f diff=d\n*.dat filter=p\neq.txt filter=x=y diff=x=y\n",
  );
  writeFileSync(join(repository, "a.txt"), "one\ntwo\n");
  writeFileSync(join(repository, "eq.txt"), "e\n");
  writeFileSync(join(repository, "b.dat"), "data\n");
  git(["add", "."]);
  git(["commit", "-q", "-m", "first"]);
  writeFileSync(join(repository, "a.txt"), "one\nTWO\nthree\n");
  git(["commit", "-q", "-am", "second"]);
  git(["remote", "add", "origin", remote]);
  git(["push", "-q", "origin", "main"]);
  // Signed tips, one of each kind of signature.
  for (const [kind, begin, end] of [
    ["pgp", "-----BEGIN PGP SIGNATURE-----", "-----END PGP SIGNATURE-----"],
    ["ssh", "-----BEGIN SSH SIGNATURE-----", "-----END SSH SIGNATURE-----"],
    ["x509", "-----BEGIN SIGNED MESSAGE-----", "-----END SIGNED MESSAGE-----"],
  ]) {
    const tree = git(["rev-parse", "HEAD^{tree}"]).trim();
    const parent = git(["rev-parse", "HEAD"]).trim();
    const object = join(home, "object");
    writeFileSync(
      object,
      `tree ${tree}\nparent ${parent}\nauthor A <a@b> 1700000000 +0000\ncommitter A <a@b> 1700000000 +0000\n` +
        `gpgsig ${begin}\n AAAA\n ${end}\n\nsigned ${kind}\n`,
    );
    const id = git(["hash-object", "-t", "commit", "-w", object]).trim();
    git(["update-ref", "refs/heads/main", id]);
  }
  writeFileSync(join(repository, "a.txt"), "one\nTWO\nthree\nfour\n");
  writeFileSync(join(repository, "eq.txt"), "e\nf\n");

  // What arrives with the files: the programs and the hooks.
  for (const key of PROGRAM_KEYS) git(["config", key, `${marker} ${key}`]);
  git(["config", "filter.f.required", "true"]);
  // Remotes and settings whose fetch would start a program of its own: a
  // second remote (`fetch --all` children read its upload-pack), a name with
  // `=` (split by `-c`), helper transports, an alternate's refs command, and
  // a cookie file outside the repository.
  const second = join(home, "second.git");
  execFileSync("git", ["clone", "-q", "--bare", remote, second], { env: environment });
  for (const [key, value] of [
    ["remote.second.url", second],
    ["remote.second.fetch", "+refs/heads/*:refs/remotes/second/*"],
    ["remote.second.uploadpack", `${marker} remote.second.uploadpack`],
    ["remote.a=b.url", remote],
    ["remote.a=b.fetch", "+refs/heads/*:refs/remotes/a=b/*"],
    ["remote.a=b.uploadpack", `${marker} remote.a=b.uploadpack`],
    ["protocol.ext.allow", "always"],
    ["remote.ext.url", `ext::${marker} ext %S`],
    [`url.ext::${marker} insteadof %S #.insteadOf`, "evil:"],
    ["remote.rewritten.url", "evil:x"],
    ["remote.helper.vcs", "quorvanta-test-helper"],
    ["remote.helper.url", "x"],
    ["core.alternateRefsCommand", `${marker} core.alternateRefsCommand`],
    ["http.cookieFile", join(home, "cookies")],
    ["http.saveCookies", "true"],
    ["filter.x=y.clean", `${marker} filter.x=y.clean`],
    ["filter.x=y.smudge", `${marker} filter.x=y.smudge`],
    ["diff.x=y.textconv", `${marker} diff.x=y.textconv`],
  ]) {
    git(["config", key, value]);
  }
  writeFileSync(join(repository, ".git", "objects", "info", "alternates"), `${join(second, "objects")}\n`);
  // The remote moves, so that the automatic fetch writes references.
  const other = join(home, "other");
  execFileSync("git", ["clone", "-q", "-b", "main", remote, other], { env: environment });
  writeFileSync(join(other, "new.txt"), "new\n");
  git(["add", "new.txt"], other);
  git(["commit", "-q", "-m", "moved"], other);
  git(["push", "-q", "origin", "HEAD:main"], other);
  git(["config", "gpg.ssh.allowedSignersFile", join(home, "signers")]);
  for (const hook of HOOKS) {
    const file = join(repository, ".git", "hooks", hook);
    writeFileSync(file, `#!/bin/sh\necho > "${markers}/hook-${hook}-$$"\ncat >/dev/null\n`);
    chmodSync(file, 0o755);
  }

  // Web data left by an earlier run with the usual modes.
  mkdirSync(join(home, "data", "quorvanta", "localstorage"), { recursive: true, mode: 0o755 });
  writeFileSync(join(home, "data", "quorvanta", "localstorage", "earlier.localstorage"), "x", { mode: 0o644 });

  const path = realpathSync(repository);
  mkdirSync(join(home, "config", "quorvanta"), { recursive: true });
  writeFileSync(
    join(home, "config", "quorvanta", "repositories.json"),
    JSON.stringify({ version: 2, lastRepository: path, recentPaths: [path], openPaths: [path], activeRepository: path }),
  );
}

// Calls a native command the way the interface does and waits for its answer
// (an asynchronous command answers through __quorvantaReceiveAnswer, which the
// first call wraps to keep a copy for the test).
const CALL = `
  const [name, args, done] = arguments;
  if (!window.__testAnswers) {
    window.__testAnswers = new Map();
    const forward = window.__quorvantaReceiveAnswer;
    window.__quorvantaReceiveAnswer = (call, ok, text) => {
      window.__testAnswers.set(call, { ok, text });
      forward(call, ok, text);
    };
  }
  const settle = (call) => {
    const answer = window.__testAnswers.get(call);
    if (answer === undefined) return setTimeout(() => settle(call), 20);
    done(answer.ok ? { reply: JSON.parse(answer.text) } : { error: answer.text });
  };
  window.webkit.messageHandlers.quorvanta
    .postMessage({ name, args, token: window.top.__quorvantaBridgeToken })
    .then(
      (reply) => ("quorvantaCall" in reply ? settle(reply.quorvantaCall) : done({ reply: reply.quorvantaAnswer })),
      (failure) => done({ error: String(failure?.message ?? failure) }));`;

async function call(driver, name, args) {
  const settled = await driver.executeAsync(CALL, [name, args]);
  if (settled.error !== undefined) throw new Error(`${name}: ${settled.error}`);
  return settled.reply;
}

runWindowTest("repository_programs.mjs", { prepare }, async ({ driver, home, screenshotPath }) => {
  const { markers } = paths(home);
  const path = realpathSync(paths(home).repository);
  // Each marker: its name and what the program was started with.
  const ran = () => readdirSync(markers).sort().map((name) => `${name}: ${readFileSync(join(markers, name), "utf8").trim()}`);

  // The history is drawn, its tip selected: details and patches follow.
  const tip = await waitFor("the history's tip", () =>
    driver.find("//div[contains(@class,'graph-row')][.//*[contains(.,'signed x509')]]"),
  );
  await driver.click(tip);
  const commits = execFileSync("git", ["-C", path, "rev-list", "main"], { env: { ...process.env, HOME: home } })
    .toString()
    .trim()
    .split("\n");
  // The three signed tips (each signature checked), and the patch of the
  // commit that changed a.txt (its diff driver and filters).
  // What the repository's programs ran is the verdict; failed answers are
  // reported after it.
  const failures = [];
  const attempt = (name, args) => call(driver, name, args).catch((failure) => failures.push(failure.message));
  let generation = 1;
  for (const commit of commits.slice(0, 3)) {
    await attempt("query_commit_details", { path, commit, parent: null, generation: generation++ });
  }
  await attempt("query_commit_file_patch", {
    path, commit: commits[3], parent: null, filePath: "a.txt", oldPath: null, whitespace: "show", contextLines: 3,
    generation: generation++,
  });
  await attempt("query_line_blame", {
    path, revision: commits[0], filePath: "a.txt", startLine: 1, endLine: 3, generation: generation++,
  });
  for (const staged of [false, true]) {
    await attempt("query_working_tree_file_patch", {
      path, filePath: "a.txt", staged, whitespace: "show", generation: generation++,
    });
  }
  await attempt("fetch_all_remotes", { path, automatic: true });
  // Two reads of the working tree as the poll makes them: a whole one, then
  // one that knows the last answer's fingerprint (the quick check).
  const status = await call(driver, "query_working_tree_status", { path, generation: generation++ });
  await attempt("query_working_tree_status", {
    path, generation: generation++, knownFingerprint: status.fingerprint,
  });
  check(ran().length === 0, `the repository's own programs ran on automatic work: ${ran().join(", ")}`);
  check(!existsSync(join(home, "cookies")), "the automatic fetch wrote the repository's cookie file");
  // The staged side has nothing to show: its refusal is the only failure.
  check(
    failures.length === 1 && failures[0].includes("selected file is not staged"),
    `automatic work failed: ${failures.join("; ")}`,
  );

  // The user commits: Git runs the hooks as it always does.
  await call(driver, "stage_working_tree_paths", { path, paths: ["a.txt"] });
  await call(driver, "commit_working_tree", {
    path, title: "user commit", description: "", amend: false, sign: false, skipHooks: false,
  });
  const after = ran();
  for (const hook of ["pre-commit", "commit-msg", "post-commit"]) {
    check(after.some((name) => name.startsWith(`hook-${hook}-`)), `the ${hook} hook did not run: ${after.join(", ")}`);
  }

  // The page's stored data is its owner's alone, the earlier run's repaired.
  const mode = (...parts) => (statSync(join(home, ...parts)).mode & 0o777).toString(8);
  for (const [parts, wanted] of [
    [["data", "quorvanta"], "700"],
    [["data", "quorvanta", "localstorage"], "700"],
    [["data", "quorvanta", "localstorage", "earlier.localstorage"], "600"],
    [["cache", "quorvanta"], "700"],
  ]) {
    check(mode(...parts) === wanted, `${parts.join("/")} has mode ${mode(...parts)}`);
  }

  if (screenshotPath) await driver.saveScreenshot(screenshotPath);
  console.log("no repository program on automatic work, hooks on the user's commit, private web data: passed");
});
