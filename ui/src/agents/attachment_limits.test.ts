import { describe, expect, it } from "vitest";
import { checkAttachments, extensionOf, imageTypeOf, pastedImageName } from "./attachment_limits";
import { droppedPaths } from "./attachment_files";

// The agents take attachments of at most 10 MiB.
const MAX_ATTACHMENT_BYTES = 10 * 1024 * 1024;

const file = (name: string, size = 10) => ({ name, size });

describe("attachment limits", () => {
  it.each([
    ["notes.TXT", "txt"],
    ["archive.tar.gz", "gz"],
    [".env", null],
    ["Makefile", null],
    ["trailing.", ""],
  ])("the extension of %s is %s", (name, extension) => {
    expect(extensionOf(name)).toBe(extension);
  });

  it("accepts the listed types of 1 byte to 10 MB and names each refusal", () => {
    const { accepted, refused } = checkAttachments(0, [
      file("shot.PNG"),
      file("data.jsonl", MAX_ATTACHMENT_BYTES),
      file("empty.txt", 0),
      file("huge.md", MAX_ATTACHMENT_BYTES + 1),
      file("tool.exe"),
      file(".env"),
    ]);
    expect(accepted.map((entry) => entry.name)).toEqual(["shot.PNG", "data.jsonl"]);
    expect(refused).toEqual([
      "empty.txt: attached files must be between 1 byte and 10 MB.",
      "huge.md: attached files must be between 1 byte and 10 MB.",
      "tool.exe: this file type cannot be attached.",
      ".env: this file type cannot be attached.",
    ]);
  });

  it("takes at most 20 files to one message, counting those already attached", () => {
    const candidates = Array.from({ length: 5 }, (_, index) => file(`f${index}.txt`));
    const { accepted, refused } = checkAttachments(17, candidates);
    expect(accepted.map((entry) => entry.name)).toEqual(["f0.txt", "f1.txt", "f2.txt"]);
    expect(refused).toEqual([
      "f3.txt: at most 20 files can be attached to one message.",
      "f4.txt: at most 20 files can be attached to one message.",
    ]);
    // A refused file does not use up a place.
    expect(checkAttachments(19, [file("bad.exe"), file("ok.txt")]).accepted).toEqual([file("ok.txt")]);
  });

  it("knows the image types and names pasted images after them", () => {
    expect([imageTypeOf("a.jpeg"), imageTypeOf("a.JPG"), imageTypeOf("a.webp"), imageTypeOf("a.pdf")]).toEqual([
      "image/jpeg",
      "image/jpeg",
      "image/webp",
      null,
    ]);
    expect(pastedImageName("image/jpeg", 0)).toBe("pasted-image-1.jpg");
    expect(pastedImageName("image/gif", 2)).toBe("pasted-image-3.gif");
  });

  it("reads the local paths of a drop, decoded, and nothing else", () => {
    expect(droppedPaths("file:///home/u/My%20Notes.md\r\n# comment\r\nhttps://example.com/x.png\nfile:///tmp/a.png")).toEqual([
      "/home/u/My Notes.md",
      "/tmp/a.png",
    ]);
  });
});
