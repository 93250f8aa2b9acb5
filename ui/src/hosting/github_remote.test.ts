import { describe, expect, it } from "vitest";
import { githubRepository, githubSlug } from "./github_remote";

describe("githubSlug", () => {
  it.each([
    ["https://github.com/octo/hello.git", "octo/hello"],
    ["https://github.com/octo/hello", "octo/hello"],
    ["https://token@github.com/octo/hello/", "octo/hello"],
    ["git@github.com:octo/hello.git", "octo/hello"],
    ["github.com:octo/.github", "octo/.github"],
    ["ssh://git@github.com/octo/hello.git", "octo/hello"],
    ["https://GitHub.com/Octo/Hello.Git", "Octo/Hello"],
    ["https://gitlab.com/octo/hello.git", null],
    ["https://github.com.evil.example/octo/hello", null],
    ["https://github.com/octo/hello/tree/main", null],
    ["https://github.com/octo", null],
    ["git@github.com:octo/..", null],
    ["git@github.com:octo/hel lo.git", null],
    ["file:///github.com/octo/hello", null],
    ["/srv/git/hello.git", null],
  ])("%s → %s", (url, slug) => {
    expect(githubSlug(url)).toBe(slug);
  });
});

describe("githubRepository", () => {
  it("prefers origin, falls back to another GitHub remote, and is null without one", () => {
    const upstream = { name: "upstream", fetchUrl: "https://github.com/team/tool.git", pushUrl: null };
    const origin = { name: "origin", fetchUrl: "git@github.com:me/tool.git", pushUrl: null };
    const local = { name: "origin", fetchUrl: "/srv/tool.git", pushUrl: null };
    expect(githubRepository([upstream, origin])).toEqual({ remote: "origin", slug: "me/tool" });
    expect(githubRepository([local, upstream])).toEqual({ remote: "upstream", slug: "team/tool" });
    expect(githubRepository([local])).toBeNull();
  });
});
