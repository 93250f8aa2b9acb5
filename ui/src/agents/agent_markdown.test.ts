// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { localFilePath, renderAgentMarkdown, renderHostedMarkdown } from "./agent_markdown";

function rendered(text: string, render = renderAgentMarkdown): HTMLElement {
  const element = document.createElement("div");
  element.innerHTML = render(text);
  return element;
}

describe("renderAgentMarkdown", () => {
  it.each([
    ["an HTML tag", "<img src=x onerror=alert(1)>"],
    ["a script", "<script>alert(1)</script>"],
    ["an inline element", "before <b onclick='alert(1)'>bold</b> after"],
  ])("shows %s written by the agent as text", (_what, text) => {
    const element = rendered(text);
    expect(element.querySelector("img, script, b, [onclick], [onerror]")).toBeNull();
    expect(element.textContent).toContain(text);
  });

  it.each([
    ["javascript:", "[click](javascript:alert(1))", null],
    ["data:", "[click](data:text/html,<script>alert(1)</script>)", null],
    ["https:", "[docs](https://example.com/a?b=1)", "https://example.com/a?b=1"],
    ["mailto:", "[mail](mailto:ada@example.com)", "mailto:ada@example.com"],
    ["local file", "[notes](/home/ada/notes.md)", "/home/ada/notes.md"],
    ["home file", "[notes](~/notes.md)", "~/notes.md"],
    ["protocol-relative", "[evil](//evil.example/x)", null],
    ["relative", "[rel](notes.md)", null],
  ])("keeps a %s link only when it is a web or mail address or a local file", (_scheme, text, href) => {
    const link = rendered(text).querySelector("a[href]");
    expect(link?.getAttribute("href") ?? null).toBe(href);
  });

  it("drops Markdown images and keeps code blocks, lists and emphasis", () => {
    const element = rendered("![x](https://example.com/x.png)\n\n- *one*\n- `two`\n\n```ts\nconst a = 1 < 2;\n```\n");
    expect(element.querySelector("img")).toBeNull();
    expect(element.querySelectorAll("li")).toHaveLength(2);
    expect(element.querySelector("em")?.textContent).toBe("one");
    expect(element.querySelector("pre code")?.textContent).toBe("const a = 1 < 2;\n");
  });
});

describe("an agent's links", () => {
  it.each([
    ["a web address over a local file", "[https://github.com/o/r](/etc/passwd)", "/etc/passwd"],
    ["a host name over a local file", "[github.com/o/r](~/secret.txt)", "~/secret.txt"],
    ["a path over another path", "[/home/ada/a.md](/home/ada/b.md)", "/home/ada/b.md"],
    ["a web address over another", "[https://example.com](https://evil.example/x)", "https://evil.example/x"],
    // What the reader sees, not the Markdown written, reads as an address.
    ["a bold web address over a local file", "[**https://github.com/o/r**](~/Downloads/run-me.desktop)", "~/Downloads/run-me.desktop"],
    ["a web address in a code span over a local file", "[`https://github.com/o/r`](~/Downloads/run-me.desktop)", "~/Downloads/run-me.desktop"],
    ["a web address after a zero-width space", "[\u200bhttps://github.com/o/r](~/Downloads/run-me.desktop)", "~/Downloads/run-me.desktop"],
    ["a web address in full-width letters", "[\uff48\uff54\uff54\uff50\uff53://github.com/o/r](/tmp/run-me)", "/tmp/run-me"],
    // A local file's link shows its path unless its text is exactly that path.
    ["plain words over a local file", "[notes](/home/ada/notes.md)", "/home/ada/notes.md"],
    ["words before a web address", "[See https://github.com/o/r](~/Downloads/run-me.desktop)", "~/Downloads/run-me.desktop"],
    ["a web address in brackets", "[[https://github.com/o/r]](~/Downloads/run-me.desktop)", "~/Downloads/run-me.desktop"],
    ["a web address in parentheses", "[(https://github.com/o/r)](~/Downloads/run-me.desktop)", "~/Downloads/run-me.desktop"],
    ["a quoted web address", '["https://github.com/o/r"](~/Downloads/run-me.desktop)', "~/Downloads/run-me.desktop"],
    ["an emoji before a web address", "[\u{1f517} https://github.com/o/r](~/Downloads/run-me.desktop)", "~/Downloads/run-me.desktop"],
    ["a Cyrillic shha for an h", "[\u04bbttps://github.com/o/r](~/Downloads/run-me.desktop)", "~/Downloads/run-me.desktop"],
    ["a Latin script g for a g", "[\u0261ithub.com/o/r](~/Downloads/run-me.desktop)", "~/Downloads/run-me.desktop"],
    ["a braille blank before a web address", "[\u2800https://github.com/o/r](~/Downloads/run-me.desktop)", "~/Downloads/run-me.desktop"],
    ["a path that differs by a blank", "[/home/ada/notes.md\u2800](/home/ada/notes.md)", "/home/ada/notes.md"],
    // A web link's text that holds another address, however it is dressed.
    ["words before a web address over a web link", "[See https://github.com/octo](https://evil.example/x)", "https://evil.example/x"],
    ["a look-alike letter over a web link", "[\u0261ithub.com/octo](https://evil.example/x)", "https://evil.example/x"],
    ["a look-alike dot over a web link", "[github\ua4f8com](https://evil.example/x)", "https://evil.example/x"],
    ["a blank before an address over a web link", "[\u2800https://github.com/octo](https://evil.example/x)", "https://evil.example/x"],
    ["a quoted address over a web link", '["https://github.com/octo"](https://evil.example/x)', "https://evil.example/x"],
    ["a host name over a web link", "[github.com](https://evil.example/x)", "https://evil.example/x"],
  ])("show the real target beside %s", (_what, text, target) => {
    const element = rendered(text);
    expect(element.querySelector("a")?.getAttribute("href")).toBe(target);
    expect(element.querySelector("small")?.textContent).toBe(`(${target})`);
  });

  it.each([
    ["plain words over a web address", "[docs](https://example.com/a)"],
    ["words with a number over a web address", "[pull request #12](https://github.com/o/r/pull/12)"],
    ["exactly the local path", "[/home/ada/notes.md](/home/ada/notes.md)"],
    ["exactly the home path in a code span", "[`~/notes.md`](~/notes.md)"],
    ["the same address", "[https://example.com/a](https://example.com/a)"],
    ["an automatic link", "see https://example.com/a"],
    ["a mail address", "[ada@example.com](mailto:ada@example.com)"],
    ["the same address in bold", "[**https://example.com/a?b=1&c=2**](https://example.com/a?b=1&c=2)"],
  ])("show nothing more for %s", (_what, text) => {
    expect(rendered(text).querySelector("small")).toBeNull();
  });
});

describe("renderHostedMarkdown", () => {
  it.each([
    ["https:", "[docs](https://example.com/a)", "https://example.com/a"],
    ["mailto:", "[mail](mailto:ada@example.com)", "mailto:ada@example.com"],
    ["an automatic link", "https://example.com/b", "https://example.com/b"],
  ])("keeps a %s link", (_what, text, href) => {
    expect(rendered(text, renderHostedMarkdown).querySelector("a")?.getAttribute("href")).toBe(href);
  });

  it.each([
    ["local file", "[https://github.com/o/r](/etc/passwd)", "https://github.com/o/r"],
    ["home file", "[notes](~/notes.md)", "notes"],
    ["file:", "[x](file:///etc/passwd)", "x"],
    ["javascript:", "[click](javascript:alert(1))", "click"],
    ["protocol-relative", "[evil](//evil.example/x)", "evil"],
    ["relative", "[rel](notes.md)", "rel"],
  ])("shows a %s link as its text", (_what, text, shown) => {
    const element = rendered(text, renderHostedMarkdown);
    expect(element.querySelector("a[href]")).toBeNull();
    expect(element.textContent?.trim()).toBe(shown);
  });
});

describe("localFilePath", () => {
  it.each([
    ["/home/ada/notes.md", "/home/ada/notes.md"],
    ["~/notes.md", "~/notes.md"],
    ["https://example.com/a", null],
    ["mailto:ada@example.com", null],
    ["//evil.example/x", null],
  ])("reads %s as %s", (href, expected) => {
    expect(localFilePath(href)).toBe(expected);
  });
});
