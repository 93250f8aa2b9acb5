// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { localFilePath, renderAgentMarkdown } from "./agent_markdown";

function rendered(text: string): HTMLElement {
  const element = document.createElement("div");
  element.innerHTML = renderAgentMarkdown(text);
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
    const link = rendered(text).querySelector("a");
    expect(link).not.toBeNull();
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
