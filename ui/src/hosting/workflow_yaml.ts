// A reader for the part of YAML that workflow files use: block mappings and
// sequences by indentation, plain and quoted scalars, flow lists and maps on
// one line, literal and folded block texts, and comments. Anchors, tags and
// multi-document files are not read; what it cannot read it says so.

export type YamlValue = string | number | boolean | null | YamlValue[] | { [key: string]: YamlValue };

interface Line {
  indent: number;
  text: string;
  number: number;
}

export class YamlError extends Error {}

// The text of a line without its comment: a "#" at the start or after white
// space, outside quotes.
function withoutComment(text: string): string {
  let quote: string | null = null;
  for (let at = 0; at < text.length; at++) {
    const c = text[at];
    if (quote !== null) {
      if (c === "\\" && quote === '"') at++;
      else if (c === quote) quote = null;
    } else if (c === '"' || c === "'") {
      if (at === 0 || /[\s:[{,-]/.test(text[at - 1])) quote = c;
    } else if (c === "#" && (at === 0 || /\s/.test(text[at - 1]))) {
      return text.slice(0, at).trimEnd();
    }
  }
  return text.trimEnd();
}

function unquote(text: string, number: number): string {
  const quote = text[0];
  if (text.length < 2 || text[text.length - 1] !== quote) throw new YamlError(`line ${number}: unclosed quote`);
  const inner = text.slice(1, -1);
  if (quote === "'") return inner.replaceAll("''", "'");
  return inner.replace(/\\(["\\/nrt0]|u[0-9a-fA-F]{4})/g, (_, escape: string) => {
    if (escape.startsWith("u")) return String.fromCharCode(parseInt(escape.slice(1), 16));
    return ({ n: "\n", r: "\r", t: "\t", "0": "\0" } as Record<string, string>)[escape] ?? escape;
  });
}

// Splits the inside of a flow collection at top-level commas.
function splitFlow(inner: string): string[] {
  const parts: string[] = [];
  let depth = 0;
  let quote: string | null = null;
  let start = 0;
  for (let at = 0; at < inner.length; at++) {
    const c = inner[at];
    if (quote !== null) {
      if (c === quote) quote = null;
    } else if (c === '"' || c === "'") quote = c;
    else if (c === "[" || c === "{") depth++;
    else if (c === "]" || c === "}") depth--;
    else if (c === "," && depth === 0) {
      parts.push(inner.slice(start, at));
      start = at + 1;
    }
  }
  parts.push(inner.slice(start));
  return parts.map((part) => part.trim()).filter((part) => part !== "");
}

// The key and the rest of a "key: value" text, or null.
function splitKey(text: string): [string, string] | null {
  const quoted = /^("(?:[^"\\]|\\.)*"|'(?:[^']|'')*')\s*:(?:\s+|$)(.*)$/.exec(text);
  if (quoted) return [unquote(quoted[1], 0), quoted[2]];
  const plain = /^([^\s#'"[\]{}:,][^:#]*?|[^\s#'"[\]{}:,])\s*:(?:\s+|$)(.*)$/.exec(text);
  return plain ? [plain[1], plain[2]] : null;
}

export function scalar(text: string, number = 0): YamlValue {
  const value = text.trim();
  if (value === "") return null;
  if (value[0] === '"' || value[0] === "'") return unquote(value, number);
  if (value[0] === "[") {
    if (!value.endsWith("]")) throw new YamlError(`line ${number}: unclosed list`);
    return splitFlow(value.slice(1, -1)).map((part) => scalar(part, number));
  }
  if (value[0] === "{") {
    if (!value.endsWith("}")) throw new YamlError(`line ${number}: unclosed map`);
    const map: Record<string, YamlValue> = {};
    for (const part of splitFlow(value.slice(1, -1))) {
      const entry = splitKey(part) ?? [part, ""];
      map[entry[0]] = scalar(entry[1], number);
    }
    return map;
  }
  if (value[0] === "&" || value[0] === "*" || value[0] === "!") throw new YamlError(`line ${number}: anchors and tags are not read`);
  if (/^(true|True|TRUE)$/.test(value)) return true;
  if (/^(false|False|FALSE)$/.test(value)) return false;
  if (/^(null|Null|NULL|~)$/.test(value)) return null;
  if (/^[-+]?(\d+(\.\d*)?|\.\d+)([eE][-+]?\d+)?$/.test(value)) return Number(value);
  return value;
}

class Reader {
  private readonly raw: string[];
  private lines: (Line | null)[];

  constructor(text: string) {
    this.raw = text.replace(/^\uFEFF/, "").split(/\r?\n/);
    this.lines = this.raw.map((raw, at) => {
      if (/^\s*\t/.test(raw)) throw new YamlError(`line ${at + 1}: tabs do not indent`);
      const text = withoutComment(raw);
      if (text.trim() === "" || text === "---") return null;
      return { indent: text.length - text.trimStart().length, text: text.trim(), number: at + 1 };
    });
  }

  private next(from: number): number {
    let at = from;
    while (at < this.lines.length && this.lines[at] === null) at++;
    return at;
  }

  document(): YamlValue {
    const first = this.next(0);
    if (first >= this.lines.length) return null;
    const [value, end] = this.block(first, this.lines[first]!.indent);
    const rest = this.next(end);
    if (rest < this.lines.length) throw new YamlError(`line ${this.lines[rest]!.number}: unexpected indentation`);
    return value;
  }

  // The collection that starts at line `at`, of lines indented `indent`.
  private block(at: number, indent: number): [YamlValue, number] {
    const line = this.lines[at]!;
    if (line.text === "-" || line.text.startsWith("- ")) return this.sequence(at, indent);
    if (splitKey(line.text) !== null) return this.mapping(at, indent);
    return [scalar(line.text, line.number), at + 1];
  }

  private sequence(start: number, indent: number): [YamlValue[], number] {
    const items: YamlValue[] = [];
    let at = this.next(start);
    while (at < this.lines.length) {
      const line = this.lines[at]!;
      if (line.indent < indent || !(line.text === "-" || line.text.startsWith("- "))) break;
      if (line.indent > indent) throw new YamlError(`line ${line.number}: unexpected indentation`);
      const rest = line.text.slice(1).trimStart();
      if (rest === "") {
        const [value, end] = this.child(at, indent, false);
        items.push(value);
        at = end;
      } else {
        // The item's text read as a line of its own, indented past the dash.
        this.lines[at] = { indent: indent + line.text.length - rest.length, text: rest, number: line.number };
        const [value, end] = splitKey(rest) !== null ? this.block(at, this.lines[at]!.indent) : [scalar(rest, line.number), at + 1];
        items.push(value);
        at = end;
      }
      at = this.next(at);
    }
    return [items, at];
  }

  private mapping(start: number, indent: number): [{ [key: string]: YamlValue }, number] {
    const map: { [key: string]: YamlValue } = {};
    let at = this.next(start);
    while (at < this.lines.length) {
      const line = this.lines[at]!;
      if (line.indent < indent) break;
      if (line.indent > indent) throw new YamlError(`line ${line.number}: unexpected indentation`);
      const entry = splitKey(line.text);
      if (entry === null) throw new YamlError(`line ${line.number}: expected "key: value"`);
      const [key, rest] = entry;
      if (rest === "") {
        const [value, end] = this.child(at, indent, true);
        map[key] = value;
        at = end;
      } else if (/^[|>][-+]?\d*$/.test(rest)) {
        const [value, end] = this.blockText(at, indent, rest);
        map[key] = value;
        at = end;
      } else {
        map[key] = scalar(rest, line.number);
        at++;
      }
      at = this.next(at);
    }
    return [map, at];
  }

  // The value under a line that ends in ":" or "-": more indented lines, or a
  // sequence at the same indentation under a key, or nothing.
  private child(at: number, indent: number, underKey: boolean): [YamlValue, number] {
    const next = this.next(at + 1);
    const line = this.lines[next];
    if (line === undefined || line === null) return [null, next];
    if (line.indent > indent) return this.block(next, line.indent);
    if (underKey && line.indent === indent && (line.text === "-" || line.text.startsWith("- "))) return this.sequence(next, indent);
    return [null, next];
  }

  private blockText(at: number, indent: number, header: string): [string, number] {
    const body: string[] = [];
    let end = at + 1;
    let inner: number | null = null;
    for (; end < this.raw.length; end++) {
      const raw = this.raw[end];
      if (raw.trim() === "") {
        body.push("");
        continue;
      }
      const depth = raw.length - raw.trimStart().length;
      if (depth <= indent) break;
      inner ??= depth;
      body.push(raw.slice(Math.min(inner, depth)));
    }
    while (body.length > 0 && body[body.length - 1] === "") body.pop();
    const text = header.startsWith("|") ? body.join("\n") : body.join("\n").replace(/([^\n])\n(?=[^\n])/g, "$1 ");
    return [header.includes("-") ? text : `${text}\n`, end];
  }
}

export function parseYaml(text: string): YamlValue {
  return new Reader(text).document();
}
