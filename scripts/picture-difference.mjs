// Whether a new picture of the window differs from the one kept, pixel by
// pixel: prints one line of JSON,
// {"size":"same"|"different","pixels":N,"maxChannel":M,"box":[x0,y0,x1,y1]|null},
// where `pixels` counts the pixels with any channel different, `maxChannel`
// is the largest difference of one channel (0…255) and `box` bounds them.
// Pixels inside the boxes [left, top, right, bottom) of IGNORED.json (what
// differs in every run by nature) are not compared. Exits 0 when the two are
// the same, 1 when the window changed.
// Reads 8-bit, non-interlaced PNGs (grey, grey+alpha, RGB, RGBA), the kinds
// the window's screenshots are; any other kind is refused (exit 2).
//
//   node scripts/picture-difference.mjs KEPT.png NEW.png [IGNORED.json]

import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const CHANNELS = { 0: 1, 2: 3, 4: 2, 6: 4 };

class Unreadable extends Error {}

// Undoes one scanline's filter in place, given the previous (unfiltered) line.
function unfilter(type, line, previous, bytesPerPixel) {
  for (let at = 0; at < line.length; at += 1) {
    const left = at >= bytesPerPixel ? line[at - bytesPerPixel] : 0;
    const up = previous ? previous[at] : 0;
    const upLeft = previous && at >= bytesPerPixel ? previous[at - bytesPerPixel] : 0;
    let predicted;
    switch (type) {
      case 0: predicted = 0; break;
      case 1: predicted = left; break;
      case 2: predicted = up; break;
      case 3: predicted = (left + up) >> 1; break;
      case 4: {
        const estimate = left + up - upLeft;
        const toLeft = Math.abs(estimate - left);
        const toUp = Math.abs(estimate - up);
        const toUpLeft = Math.abs(estimate - upLeft);
        predicted = toLeft <= toUp && toLeft <= toUpLeft ? left : toUp <= toUpLeft ? up : upLeft;
        break;
      }
      default: throw new Unreadable(`unknown scanline filter ${type}`);
    }
    line[at] = (line[at] + predicted) & 0xff;
  }
}

// Answers { width, height, channels, rows }, one buffer of bytes per row.
export function decode(path) {
  const bytes = readFileSync(path);
  if (!bytes.subarray(0, 8).equals(SIGNATURE)) throw new Unreadable(`${path} is not a PNG`);
  let header;
  const data = [];
  for (let at = 8; at + 8 <= bytes.length; ) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString("latin1", at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9], interlace: body[12] };
    } else if (type === "IDAT") {
      data.push(body);
    } else if (type === "IEND") {
      break;
    }
    at += 12 + length;
  }
  if (!header) throw new Unreadable(`${path} has no header`);
  const channels = CHANNELS[header.colour];
  if (header.depth !== 8 || !channels || header.interlace !== 0) {
    throw new Unreadable(`${path} is a kind of PNG this reader does not know (depth ${header.depth}, colour ${header.colour})`);
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = header.width * channels;
  if (raw.length < header.height * (stride + 1)) throw new Unreadable(`${path} is cut short`);
  const rows = [];
  for (let y = 0; y < header.height; y += 1) {
    const start = y * (stride + 1);
    const line = Buffer.from(raw.subarray(start + 1, start + 1 + stride));
    unfilter(raw[start], line, rows[y - 1], channels);
    rows.push(line);
  }
  return { width: header.width, height: header.height, channels, rows };
}

// The pixel at (x, y) as RGBA, whatever the picture's kind.
export function rgba(picture, x, y) {
  const row = picture.rows[y];
  const at = x * picture.channels;
  switch (picture.channels) {
    case 1: return [row[at], row[at], row[at], 255];
    case 2: return [row[at], row[at], row[at], row[at + 1]];
    case 3: return [row[at], row[at + 1], row[at + 2], 255];
    default: return [row[at], row[at + 1], row[at + 2], row[at + 3]];
  }
}

const inside = (boxes, x, y) => boxes.some(([left, top, right, bottom]) => x >= left && x < right && y >= top && y < bottom);

export function difference(pathA, pathB, ignored = []) {
  const a = decode(pathA);
  const b = decode(pathB);
  if (a.width !== b.width || a.height !== b.height) return { size: "different", pixels: null, maxChannel: null, box: null };
  let pixels = 0;
  let maxChannel = 0;
  let box = null;
  for (let y = 0; y < a.height; y += 1) {
    for (let x = 0; x < a.width; x += 1) {
      if (inside(ignored, x, y)) continue;
      const left = rgba(a, x, y);
      const right = rgba(b, x, y);
      let most = 0;
      for (let channel = 0; channel < 4; channel += 1) most = Math.max(most, Math.abs(left[channel] - right[channel]));
      if (most === 0) continue;
      pixels += 1;
      maxChannel = Math.max(maxChannel, most);
      box = box
        ? [Math.min(box[0], x), Math.min(box[1], y), Math.max(box[2], x), Math.max(box[3], y)]
        : [x, y, x, y];
    }
  }
  return { size: "same", pixels, maxChannel, box };
}

// The window paints the same pixels in every run (see scripts/readme-pictures.sh
// for how), so any difference left is a change of the window.
export const unchanged = (found) => found.size === "same" && found.pixels === 0;

if (import.meta.url === `file://${process.argv[1]}`) {
  const [kept, taken, ignoredPath] = process.argv.slice(2);
  if (!kept || !taken) {
    console.error("usage: node scripts/picture-difference.mjs KEPT.png NEW.png [IGNORED.json]");
    process.exit(2);
  }
  try {
    const ignored = ignoredPath ? JSON.parse(readFileSync(ignoredPath, "utf8")) : [];
    const found = difference(kept, taken, ignored);
    console.log(JSON.stringify(found));
    process.exit(unchanged(found) ? 0 : 1);
  } catch (failure) {
    if (!(failure instanceof Unreadable)) throw failure;
    console.error(failure.message);
    process.exit(2);
  }
}
