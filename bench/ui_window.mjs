// Pieces shared by the window measurements under bench/: the processes of
// the window and their memory, the date-ordered rows of a fixture and its
// tags, a command timed through the bridge and a jump to a tag.

import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";
import { missingPrograms, processTree } from "../tests/e2e/harness.mjs";

// The tag whose commit lies nearest to `depth` rows down the date-ordered
// listing of every branch, remote branch, tag and HEAD.
export function tagNear(order, tags, depth) {
  let best = null;
  for (const [name, commit] of tags) {
    const row = order.get(commit);
    if (row === undefined) continue;
    if (best === null || Math.abs(row - depth) < Math.abs(best.row - depth)) best = { name, commit, row };
  }
  return best;
}

// Resident memory of one process, in MB.
export function processRss(pid) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(/VmRSS:\s+(\d+)/.exec(status)[1]) / 1024;
}

// The WebKit web processes started below `rootPid`.
function webProcesses(rootPid) {
  return processTree(rootPid)
    .slice(1)
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/comm`, "utf8").trim().startsWith("WebKitWebProces");
      } catch {
        return false; // the process ended meanwhile
      }
    });
}

const rssOrNothing = (pid) => {
  try {
    return processRss(pid);
  } catch {
    return 0; // the process ended meanwhile
  }
};

// Resident memory of the web process of our window (the largest, when there
// are several), in MB.
export const webProcessRss = (rootPid) => Math.max(0, ...webProcesses(rootPid).map(rssOrNothing));

// Row of every commit in the date-ordered listing of every branch, remote
// branch, tag and HEAD, and every tag with the commit it names.
export function rowsAndTags(git) {
  const order = new Map(
    git(["rev-list", "--date-order", "--branches", "--remotes", "--tags", "HEAD"])
      .trim()
      .split("\n")
      .map((id, row) => [id, row]),
  );
  const tags = git(["for-each-ref", "--format=%(refname:short) %(objectname) %(*objectname)", "refs/tags"])
    .trim()
    .split("\n")
    .map((line) => {
      const [name, object, peeled] = line.split(" ");
      return [name, peeled || object];
    });
  return { order, tags };
}

// The pid of the quorvanta process WebKitWebDriver started for this
// measurement: the one running with the measurement's own home folder (other
// windows, from other folders or other runs, may be running meanwhile).
export function quorvantaPid(executable, home) {
  const found = spawnSync("pgrep", ["-f", `${executable} --automation`], { encoding: "utf8" });
  const ours = found.stdout
    .split("\n")
    .filter(Boolean)
    .map(Number)
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/environ`, "utf8").split("\0").includes(`HOME=${home}`);
      } catch {
        return false; // the process ended meanwhile
      }
    });
  if (ours.length !== 1) throw new Error(`expected one window process with HOME=${home}, found ${ours.length}`);
  return ours[0];
}

// Sends one command straight through the bridge, with the page's bridge
// token, and answers the ms until its answer arrived. A command that does not
// answer at once replies with its call number and delivers the answer later
// through the page's __quorvantaReceiveAnswer; the time runs until then.
export const timeCommand = (driver, name, args) =>
  driver.executeAsync(
    `const [name, args, done] = arguments;
     if (!window.__timedCalls) {
       window.__timedCalls = new Map();
       const receive = window.__quorvantaReceiveAnswer;
       window.__quorvantaReceiveAnswer = (call, ok, text) => {
         window.__timedCalls.get(call)?.(ok, text);
         window.__timedCalls.delete(call);
         return receive(call, ok, text);
       };
     }
     const started = performance.now();
     window.webkit.messageHandlers.quorvanta.postMessage({ name, args, token: window.__quorvantaBridgeToken }).then(
       (reply) => {
         if (reply && typeof reply === 'object' && 'quorvantaCall' in reply) {
           window.__timedCalls.set(reply.quorvantaCall, (ok, text) =>
             done(ok ? performance.now() - started : 'failed: ' + text));
         } else {
           done(performance.now() - started);
         }
       },
       (error) => done('failed: ' + error));`,
    [name, args],
  );

// Clicks the tag in the sidebar and answers the ms until its row is selected in view.
export async function jumpToTag(driver, tag) {
  return driver.executeAsync(
    `const [name, commit, done] = arguments;
     let started = 0;
     // The sidebar may be drawn again meanwhile: wait for the tag's button.
     const click = () => {
       const button = [...document.querySelectorAll('.reference__name')]
         .find((candidate) => candidate.querySelector('.reference__text')?.textContent === name);
       if (!button) return requestAnimationFrame(click);
       started = performance.now();
       button.click();
       requestAnimationFrame(check);
     };
     const check = () => {
       const row = document.querySelector('.graph-row.is-selected[data-commit="' + commit + '"]');
       const box = document.querySelector('.history__scroller').getBoundingClientRect();
       if (row) {
         const r = row.getBoundingClientRect();
         if (r.top >= box.top && r.bottom <= box.bottom) return done(performance.now() - started);
       }
       if (performance.now() - started > 120000) return done(-1);
       requestAnimationFrame(check);
     };
     click();`,
    [tag.name, tag.commit],
  );
}

// Runs a measurement's `main` and ends the process with its status.
// The executable and the fixture directory a window bench was started with,
// or the status it exits with when it cannot run (a usage error, or Xvfb or
// WebKitWebDriver missing).
export function executableAndFixture(script) {
  const [executable, fixture] = process.argv.slice(2);
  if (!executable || !fixture) {
    console.error(`usage: node bench/${script} <quorvanta executable> <fixture directory>`);
    return { status: 2 };
  }
  const missing = missingPrograms(["Xvfb", "WebKitWebDriver"]);
  if (missing) {
    console.error(missing);
    return { status: 1 };
  }
  return { executable, fixture: resolve(fixture) };
}

export function runMeasurement(main) {
  main().then(
    (status) => process.exit(status),
    (failure) => {
      console.error(`failed: ${failure.message}`);
      process.exit(1);
    },
  );
}

// CPU seconds (user + system) of the window's whole process tree so far: every
// process below `rootPid` (web and network processes, Git children still
// running) with what its ended children used.
export function treeCpuSeconds(rootPid) {
  let ticks = 0;
  for (const pid of processTree(rootPid)) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
      // utime, stime, cutime, cstime in clock ticks (100 Hz)
      ticks += Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]);
    } catch {
      // ended meanwhile: its parent counts it once reaped
    }
  }
  return ticks / 100;
}

// Proportional memory (PSS) of one process, in MB: shared pages counted by share.
function processPss(pid) {
  try {
    return Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]) / 1024;
  } catch {
    return 0; // the process ended meanwhile
  }
}

// The anonymous part of one process's resident memory, in MB (the rest is
// pages of files: libraries and the fonts).
function processAnonymous(pid) {
  try {
    return Number(/Anonymous:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]) / 1024;
  } catch {
    return 0; // the process ended meanwhile
  }
}

// Memory of the window in MB: the web process's RSS, its anonymous part and
// its PSS (the largest web process, when there are several) and the PSS of
// the whole tree.
export function windowMemory(rootPid) {
  const web = webProcesses(rootPid);
  const rss = web.map(rssOrNothing);
  const largest = web[rss.indexOf(Math.max(...rss))];
  return {
    webRss: Math.max(0, ...rss),
    webAnonymous: largest === undefined ? 0 : processAnonymous(largest),
    webPss: largest === undefined ? 0 : processPss(largest),
    treePss: processTree(rootPid).reduce((sum, pid) => sum + processPss(pid), 0),
  };
}

export const describeMemory = (memory) =>
  `web process RSS ${memory.webRss.toFixed(0)} MB (anonymous ${memory.webAnonymous.toFixed(0)} MB), PSS ${memory.webPss.toFixed(0)} MB; whole tree PSS ${memory.treePss.toFixed(0)} MB`;

// Where the largest web process's resident memory is, in MB: each shared
// library or other file by its name, and the anonymous memory as the heap,
// thread stacks and unnamed regions (malloc arenas, the script heap, drawing
// buffers), largest first.
export function webMemoryByMapping(rootPid) {
  const web = webProcesses(rootPid);
  const rss = web.map(rssOrNothing);
  const largest = web[rss.indexOf(Math.max(...rss))];
  if (largest === undefined) return [];
  const totals = new Map();
  let name = "";
  for (const line of readFileSync(`/proc/${largest}/smaps`, "utf8").split("\n")) {
    const mapping = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (mapping) {
      const path = mapping[1];
      name = path === "" ? "anonymous, unnamed" : path.startsWith("/") ? path.split("/").at(-1) : path;
      continue;
    }
    const resident = /^Rss:\s+(\d+) kB/.exec(line);
    if (resident) totals.set(name, (totals.get(name) ?? 0) + Number(resident[1]) / 1024);
  }
  return [...totals].sort((a, b) => b[1] - a[1]);
}

export const describeMapping = (mappings, count = 8) =>
  mappings.slice(0, count).map(([name, mb]) => `${name} ${mb.toFixed(0)}`).join(", ") + " MB";
