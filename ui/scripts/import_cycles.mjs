// Lists the import circles among the modules under ui/src and exits non-zero
// when there is one. Every relative import counts, type-only ones included:
// a circle of types still ties the modules' places in the tree together.
//
//   node scripts/import_cycles.mjs [source folder]

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(process.argv[2] ?? path.join(here, "..", "src"));

const walk = (folder) =>
  fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    return entry.isDirectory() ? walk(full) : [full];
  });

const modules = walk(root).filter((file) => /\.(ts|tsx)$/.test(file));
const known = new Set(modules);
const SPECIFIER = /(?:\bfrom|\bimport|\bimport\(|\bvi\.mock\()\s*["'](\.{1,2}\/[^"']*)["']/g;

function resolved(importer, specifier) {
  const base = path.resolve(path.dirname(importer), specifier);
  for (const ending of ["", ".ts", ".tsx", "/index.ts", "/index.tsx"]) {
    if (known.has(base + ending)) return base + ending;
  }
  return null;
}

const edges = new Map();
for (const module of modules) {
  const text = fs.readFileSync(module, "utf8");
  const targets = new Set();
  for (const match of text.matchAll(SPECIFIER)) {
    const target = resolved(module, match[1]);
    if (target) targets.add(target);
  }
  edges.set(module, [...targets]);
}

// Tarjan's strongly connected components; each component of more than one
// module (or a module importing itself) holds at least one circle.
let counter = 0;
const index = new Map();
const low = new Map();
const stack = [];
const onStack = new Set();
const components = [];

function visit(module) {
  index.set(module, counter);
  low.set(module, counter);
  counter += 1;
  stack.push(module);
  onStack.add(module);
  for (const target of edges.get(module)) {
    if (!index.has(target)) {
      visit(target);
      low.set(module, Math.min(low.get(module), low.get(target)));
    } else if (onStack.has(target)) {
      low.set(module, Math.min(low.get(module), index.get(target)));
    }
  }
  if (low.get(module) === index.get(module)) {
    const component = [];
    let member;
    do {
      member = stack.pop();
      onStack.delete(member);
      component.push(member);
    } while (member !== module);
    if (component.length > 1 || edges.get(module).includes(module)) components.push(component);
  }
}

for (const module of modules) if (!index.has(module)) visit(module);

for (const component of components) {
  const names = component.map((module) => path.relative(root, module)).sort();
  console.log(`import circle: ${names.join(" ↔ ")}`);
}
if (components.length > 0) process.exit(1);
console.log(`no import circle among ${modules.length} modules`);
