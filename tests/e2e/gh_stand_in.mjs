// A stand-in for the GitHub CLI in the window tests: a shell script that
// answers the `gh` runs it knows with recorded GitHub answers, keeps every
// call's arguments, and fails loudly on any other run. The window is told to
// use it through the settings' GitHub CLI path, so no real `gh` is reached.

import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const quoted = (text) => `'${text.replaceAll("'", `'\\''`)}'`;

// Writes the stand-in into `home`/gh-stand-in for `answers`: a list of
// { args, out } where `args` is the exact argument text ("$*") or
// { glob, out } where `glob` is a shell case pattern, and `out` the text it
// prints; an answer may add `err` (printed on standard error) and `status`
// (its exit status, 0 unless given). Answers the directory the calls are
// kept in.
export function installGhStandIn(home, answers) {
  const directory = join(home, "gh-stand-in");
  mkdirSync(directory, { recursive: true });
  const branches = answers.map(({ args, glob, out, err = "", status = 0 }, at) => {
    const pattern = args !== undefined ? quoted(args) : glob;
    writeFileSync(join(directory, `answer.${at}`), out);
    writeFileSync(join(directory, `errors.${at}`), err);
    return `${pattern})\n  cat > "$D/call.$n/stdin"; cat "$D/answer.${at}"; cat "$D/errors.${at}" >&2; exit ${status};;\n`;
  });
  const script = [
    "#!/bin/sh",
    `D=${quoted(directory)}`,
    `if [ "$1" = --version ]; then echo 'gh version 2.40.1 (2023-12-13)'; exit 0; fi`,
    // Calls run at once: each takes the first free number, as mkdir is atomic.
    "n=1",
    `while ! mkdir "$D/call.$n" 2>/dev/null; do n=$((n + 1)); done`,
    `printf '%s\\n' "$*" > "$D/call.$n/args"`,
    `case "$*" in`,
    ...branches,
    "esac",
    `echo "stand-in gh has no answer for: $*" >&2`,
    "exit 97",
    "",
  ].join("\n");
  const program = join(directory, "gh");
  writeFileSync(program, script);
  chmodSync(program, 0o755);
  const settings = join(home, "config", "quorvanta");
  mkdirSync(settings, { recursive: true });
  writeFileSync(join(settings, "onboarding.json"), JSON.stringify({ ghPath: program }));
  return directory;
}

// What call `n` (from 1) was given on its standard input.
export const ghInput = (directory, n) => readFileSync(join(directory, `call.${n}`, "stdin"), "utf8");

// The arguments of every call so far, one text per call, in order.
export function ghCalls(directory) {
  const calls = [];
  for (let n = 1; existsSync(join(directory, `call.${n}`)); n++) {
    const args = join(directory, `call.${n}`, "args");
    calls.push(existsSync(args) ? readFileSync(args, "utf8").trimEnd() : "");
  }
  return calls;
}
