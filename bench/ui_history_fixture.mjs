// Makes a merge-heavy repository for bench/ui_history.mjs once: a main line
// where a topic of one to three commits is merged every few commits, twelve
// long-lived branches that fork from main, work on their own and are merged
// back now and then (so many lanes run side by side), and 1,000 tags spread
// over the history. Deterministic: the same count gives the same ids.
// LONG_LIVED=<n> makes n long-lived branches instead of twelve (200 keeps
// more than 150 lanes open at most depths).
//
//   [LONG_LIVED=<n>] node bench/ui_history_fixture.mjs <directory> [commit count, default 50000]

import { execFileSync, spawn } from "node:child_process";
import { existsSync, readFileSync, rmSync, writeFileSync } from "node:fs";

const [target, countArgument] = process.argv.slice(2);
if (!target) {
  console.error("usage: node bench/ui_history_fixture.mjs <directory> [commit count]");
  process.exit(2);
}
const count = Number(countArgument ?? 50_000);
const LONG_LIVED = Number(process.env.LONG_LIVED ?? 12);
const version = `ui-history merge-heavy 1 commits=${count}${LONG_LIVED === 12 ? "" : ` long-lived=${LONG_LIVED} 3`}`;
const marker = `${target}.done`;
if (existsSync(marker) && readFileSync(marker, "utf8") === version && existsSync(`${target}/.git`)) process.exit(0);

const TAGS = 1000;
let seed = 0x5eed;
const random = (bound) => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % bound;
};
// The generator's low bits repeat with a short period; these picks take its
// high bits (the default twelve branches keep the old picks and so their ids).
const pick = (bound) => (LONG_LIVED === 12 ? random(bound) : Math.floor((random(1 << 30) / (1 << 30)) * bound));

const environment = { ...process.env, GIT_CONFIG_NOSYSTEM: "1", HOME: "/nonexistent" };
rmSync(target, { recursive: true, force: true });
rmSync(marker, { force: true });
execFileSync("git", ["init", "-q", "-b", "main", target], { env: environment });
const importer = spawn("git", ["-C", target, "fast-import", "--quiet"], {
  env: environment,
  stdio: ["pipe", "inherit", "inherit"],
});
const finished = new Promise((resolve, reject) =>
  importer.on("exit", (code) => (code === 0 ? resolve() : reject(new Error(`fast-import ended with ${code}`)))),
);
let buffered = [];
const write = (text) => {
  buffered.push(text);
  if (buffered.length > 2000) flush();
};
const flush = () => {
  importer.stdin.write(buffered.join(""));
  buffered = [];
};

let mark = 0;
let time = 1_500_000_000;
const authors = ["Ada Lovelace <ada@example.com>", "Grace Hopper <grace@example.com>", "Alan Turing <alan@example.com>"];
function commit(ref, subject, from, merges = []) {
  mark += 1;
  time += 60;
  const author = authors[mark % authors.length];
  const message = `${subject}\n\nWritten by the benchmark fixture, commit ${mark}.\n`;
  write(`commit ${ref}\nmark :${mark}\nauthor ${author} ${time} +0000\ncommitter ${author} ${time} +0000\n`);
  write(`data ${Buffer.byteLength(message)}\n${message}`);
  if (from) write(`from ${from}\n`);
  for (const merged of merges) write(`merge ${merged}\n`);
  const content = `line ${mark}\n`;
  write(`M 644 inline src/file${mark % 300}.txt\ndata ${content.length}\n${content}\n`);
  return `:${mark}`;
}

let main = commit("refs/heads/main", "Start", null);
const longLived = Array.from({ length: LONG_LIVED }, () => null);
const mainCommits = [];
let topicNumber = 0;
while (mark < count) {
  const choice = random(10);
  if (choice < 6) {
    // A topic of one to three commits, merged at once.
    topicNumber += 1;
    let topic = main;
    for (let step = random(3); step >= 0; step -= 1) {
      topic = commit(`refs/heads/topic`, `Topic ${topicNumber}: step`, topic);
    }
    main = commit("refs/heads/main", `Merge topic ${topicNumber}`, main, [topic]);
  } else if (choice < 9) {
    // Work on a long-lived branch, forked from main when it has none yet.
    const lane = pick(LONG_LIVED);
    longLived[lane] = commit(`refs/heads/line/${lane}`, `Line ${lane} work`, longLived[lane] ?? main);
    if (pick(8) === 0) {
      main = commit("refs/heads/main", `Merge line ${lane}`, main, [longLived[lane]]);
      longLived[lane] = null;
    }
  } else {
    main = commit("refs/heads/main", `Main work ${mark}`, main);
  }
  mainCommits.push(main);
}
write("reset refs/heads/topic\nfrom 0000000000000000000000000000000000000000\n\n");
for (let tag = 0; tag < TAGS; tag += 1) {
  const at = mainCommits[Math.floor((tag * mainCommits.length) / TAGS)];
  write(`reset refs/tags/v${Math.floor(tag / 100)}.${tag % 100}\nfrom ${at}\n\n`);
}
flush();
importer.stdin.end();
await finished;
execFileSync("git", ["-C", target, "update-ref", "-d", "refs/heads/topic"], { env: environment, stdio: "ignore" });
execFileSync("git", ["-C", target, "checkout", "-q", "main"], { env: environment });
execFileSync("git", ["-C", target, "commit-graph", "write", "--reachable"], { env: environment });
writeFileSync(marker, version);
console.log(`${target}: ${mark} commits, ${TAGS} tags`);
