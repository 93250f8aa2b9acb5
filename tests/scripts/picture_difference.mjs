// scripts/picture-difference.mjs, which decides whether `make pictures`
// rewrites a README picture: pictures written here with every scanline
// filter and pixel kind are read back exactly, and a new picture counts as
// changed by any pixel outside the boxes that differ in every run.
//
//   node --test tests/scripts/picture_difference.mjs

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, test } from "node:test";
import { fileURLToPath } from "node:url";
import { crc32, deflateSync } from "node:zlib";
import { decode, difference, rgba, unchanged } from "../../scripts/picture-difference.mjs";

const SCRIPT = join(dirname(fileURLToPath(import.meta.url)), "../../scripts/picture-difference.mjs");
const folder = mkdtempSync(join(tmpdir(), "picture-difference-"));
after(() => rmSync(folder, { recursive: true, force: true }));

const CHANNELS = { grey: 1, greyAlpha: 2, rgb: 3, rgba: 4 };
const COLOUR_TYPE = { grey: 0, greyAlpha: 4, rgb: 2, rgba: 6 };

// Pixels as [r, g, b], uneven enough that each filter's predictions differ.
const gradient = (x, y) => [((x * 131) ^ (y * 197) ^ (x * y * 17)) & 0xff, (x * 5 + y * 71) & 0xff, ((x + 3) * (y + 7) * 29) & 0xff];

function paeth(left, up, upLeft) {
  const estimate = left + up - upLeft;
  const toLeft = Math.abs(estimate - left);
  const toUp = Math.abs(estimate - up);
  const toUpLeft = Math.abs(estimate - upLeft);
  return toLeft <= toUp && toLeft <= toUpLeft ? left : toUp <= toUpLeft ? up : upLeft;
}

// Filters one raw scanline the way a PNG writer does.
function filtered(type, line, previous, bytesPerPixel) {
  return line.map((value, at) => {
    const left = at >= bytesPerPixel ? line[at - bytesPerPixel] : 0;
    const up = previous ? previous[at] : 0;
    const upLeft = previous && at >= bytesPerPixel ? previous[at - bytesPerPixel] : 0;
    const predicted = [0, left, up, (left + up) >> 1, paeth(left, up, upLeft)][type];
    return (value - predicted) & 0xff;
  });
}

function chunk(type, body) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(body.length);
  const typed = Buffer.concat([Buffer.from(type, "latin1"), body]);
  const check = Buffer.alloc(4);
  check.writeUInt32BE(crc32(typed) >>> 0);
  return Buffer.concat([length, typed, check]);
}

// Writes a PNG of `kind`, row y filtered with filter y % 5, and answers its path.
function writePicture(name, { width = 16, height = 10, kind = "rgb", colour = gradient } = {}) {
  const channels = CHANNELS[kind];
  const rows = [];
  for (let y = 0; y < height; y += 1) {
    const line = [];
    for (let x = 0; x < width; x += 1) {
      const [r, g, b] = colour(x, y);
      line.push(...[[r], [r, 255], [r, g, b], [r, g, b, 255]][channels - 1]);
    }
    rows.push(line);
  }
  const raw = rows.flatMap((line, y) => [y % 5, ...filtered(y % 5, line, rows[y - 1], channels)]);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = COLOUR_TYPE[kind];
  const path = join(folder, `${name}.png`);
  writeFileSync(
    path,
    Buffer.concat([
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk("IHDR", header),
      chunk("IDAT", deflateSync(Buffer.from(raw))),
      chunk("IEND", Buffer.alloc(0)),
    ]),
  );
  return path;
}

// The gradient with the pixel at (3, 2) changed by `shade` in its red channel.
const touched = (shade) => (x, y) => {
  const [r, g, b] = gradient(x, y);
  return x === 3 && y === 2 ? [(r + shade) & 0xff, g, b] : [r, g, b];
};

const kept = writePicture("kept");

test("a picture is read back pixel for pixel whatever its scanline filters and pixel kind", () => {
  const grey = (x, y) => [gradient(x, y)[0], gradient(x, y)[0], gradient(x, y)[0]];
  const cases = [
    { kind: "rgb", colour: gradient },
    { kind: "rgba", colour: gradient },
    { kind: "grey", colour: grey },
    { kind: "greyAlpha", colour: grey },
  ];
  for (const { kind, colour } of cases) {
    const picture = decode(writePicture(`read-${kind}`, { kind, colour }));
    assert.equal(picture.channels, CHANNELS[kind], kind);
    for (let y = 0; y < picture.height; y += 1) {
      for (let x = 0; x < picture.width; x += 1) {
        assert.deepEqual(rgba(picture, x, y), [...colour(x, y), 255], `${kind} at (${x}, ${y}), row filter ${y % 5}`);
      }
    }
  }
  assert.deepEqual(difference(kept, writePicture("same-as-rgba", { kind: "rgba" })), { size: "same", pixels: 0, maxChannel: 0, box: null });
});

test("any pixel changed outside the boxes that vary makes the picture changed", () => {
  const cases = [
    { name: "the same pixels", colour: gradient, ignored: [], pixels: 0, changed: false },
    { name: "one shade in one pixel", colour: touched(1), ignored: [], pixels: 1, changed: true },
    { name: "a strong change in one pixel", colour: touched(200), ignored: [], pixels: 1, changed: true },
    { name: "a change inside a varying box", colour: touched(200), ignored: [[2, 1, 5, 4]], pixels: 0, changed: false },
    { name: "a change just past a varying box", colour: touched(200), ignored: [[0, 0, 3, 2]], pixels: 1, changed: true },
  ];
  for (const { name, colour, ignored, pixels, changed } of cases) {
    const found = difference(kept, writePicture(name.replaceAll(" ", "-"), { colour }), ignored);
    assert.equal(found.pixels, pixels, name);
    assert.equal(unchanged(found), !changed, name);
    if (pixels > 0) assert.deepEqual(found.box, [3, 2, 3, 2], name);
  }
  const wider = difference(kept, writePicture("wider", { width: 17 }));
  assert.equal(wider.size, "different");
  assert.equal(unchanged(wider), false);
});

test("the script answers 0 for the same picture, 1 for a changed one and 2 for what it cannot read", () => {
  const exitOf = (...args) => {
    try {
      execFileSync(process.execPath, [SCRIPT, ...args], { stdio: "pipe" });
      return 0;
    } catch (failure) {
      return failure.status;
    }
  };
  const varying = join(folder, "varying.json");
  writeFileSync(varying, JSON.stringify([[3, 2, 4, 3]]));
  const notAPicture = join(folder, "not-a-picture.png");
  writeFileSync(notAPicture, "text");
  assert.equal(exitOf(kept, writePicture("again")), 0);
  assert.equal(exitOf(kept, writePicture("shaded", { colour: touched(1) })), 1);
  assert.equal(exitOf(kept, writePicture("shaded-in-box", { colour: touched(1) }), varying), 0);
  assert.equal(exitOf(kept, notAPicture), 2);
});
