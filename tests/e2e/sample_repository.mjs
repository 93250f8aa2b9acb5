// Builds a repository with a long history for the end-to-end tests, through
// `git fast-import` so that thousands of commits take a moment: a main line
// with a feature branch merged every 40 commits, a tag every 100 commits, a
// PNG and an SVG file, and a linked worktree on branch "topic".

import { execFileSync } from "node:child_process";
import { join } from "node:path";

const AUTHORS = [
  ["Ada Lovelace", "ada@example.com"],
  ["Grace Hopper", "grace@example.com"],
  ["Alan Turing", "alan@example.com"],
];

// A 2×2 PNG.
const PNG = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAFklEQVR4nGP4z8DAwMDAxMDAwMDAAAANHQEDasKb6QAAAABJRU5ErkJggg==",
  "base64",
);
const SVG = '<svg xmlns="http://www.w3.org/2000/svg" width="8" height="8"><rect width="8" height="8" fill="teal"/></svg>\n';

function data(text) {
  const bytes = Buffer.isBuffer(text) ? text : Buffer.from(text);
  return Buffer.concat([Buffer.from(`data ${bytes.length}\n`), bytes, Buffer.from("\n")]);
}

export function subjectOf(index) {
  return `Change ${String(index).padStart(5, "0")}: adjust module ${index % 17}`;
}

// Creates the repository at `path` (and its worktree at `worktreePath`) with
// `count` commits on main, plus the merged feature commits.
export function createSampleRepository(path, worktreePath, count) {
  const git = (args, input) =>
    execFileSync("git", ["-C", path, ...args], { input, stdio: ["pipe", "pipe", "pipe"] });
  execFileSync("git", ["init", "-q", "-b", "main", path]);
  const chunks = [];
  let mark = 0;
  let time = 1_700_000_000;
  let mainHead = 0;
  const commit = (ref, subject, from, merge, files) => {
    mark += 1;
    time += 60;
    const [name, email] = AUTHORS[mark % AUTHORS.length];
    chunks.push(Buffer.from(`commit ${ref}\nmark :${mark}\n`));
    chunks.push(Buffer.from(`author ${name} <${email}> ${time} +0000\n`));
    chunks.push(Buffer.from(`committer ${name} <${email}> ${time} +0000\n`));
    chunks.push(data(`${subject}\n\nBody of ${subject.toLowerCase()}.\n`));
    if (from) chunks.push(Buffer.from(`from :${from}\n`));
    if (merge) chunks.push(Buffer.from(`merge :${merge}\n`));
    for (const [file, content] of files) {
      chunks.push(Buffer.from(`M 644 inline ${file}\n`));
      chunks.push(data(content));
    }
    return mark;
  };

  mainHead = commit("refs/heads/main", subjectOf(0), 0, 0, [
    ["README.md", "# Sample\n"],
    ["images/logo.png", PNG],
    ["images/mark.svg", SVG],
  ]);
  for (let index = 1; index < count; index += 1) {
    if (index % 40 === 0) {
      let feature = mainHead;
      for (let step = 0; step < 3; step += 1) {
        feature = commit(`refs/heads/feature/${index}`, `Feature ${index} step ${step}`, feature, 0, [
          [`features/f${index}.txt`, `step ${step}\n`],
        ]);
      }
      mainHead = commit("refs/heads/main", subjectOf(index), mainHead, feature, [
        [`module${index % 17}.txt`, `line ${index}\nmerged feature ${index}\n`],
      ]);
    } else {
      mainHead = commit("refs/heads/main", subjectOf(index), mainHead, 0, [
        [`module${index % 17}.txt`, `line ${index}\nvalue ${index * 7}\n`],
      ]);
    }
    if (index % 100 === 0) chunks.push(Buffer.from(`reset refs/tags/v${index / 100}.0\nfrom :${mainHead}\n\n`));
  }
  chunks.push(Buffer.from(`reset refs/heads/topic\nfrom :${mainHead - 5}\n\n`));
  git(["fast-import", "--quiet"], Buffer.concat(chunks));
  git(["checkout", "-q", "main"]);
  git(["worktree", "add", "-q", worktreePath, "topic"]);
  return { path, worktreePath };
}

export const sampleRepositoryPaths = (home) => ({
  path: join(home, "sample"),
  worktreePath: join(home, "sample-topic"),
});
