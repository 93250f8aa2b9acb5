import { describe, expect, it } from "vitest";
import { takeRestartNote } from "./page_restart";

const history = () => {
  const replaced: string[] = [];
  return { replaced, replaceState: (_data: unknown, _unused: string, url: string) => void replaced.push(url) };
};

describe("takeRestartNote", () => {
  it.each([
    { reason: "crashed", says: "(its process crashed)" },
    { reason: "exceeded_memory_limit", says: "(its process used more memory than it may)" },
    { reason: "ended_on_request", says: "(its process was ended)" },
    { reason: "something-new", says: "The window's page stopped and was loaded again;" },
  ])("says once that the page was restarted ($reason) and takes the flag off the address", ({ reason, says }) => {
    const address = { search: `?restarted=${reason}`, pathname: "/", hash: "" };
    const kept = history();
    expect(takeRestartNote(address, kept)).toContain(says);
    expect(kept.replaced).toEqual(["/"]);
  });

  it("says whether the commit message being written was kept", () => {
    const address = { search: "?restarted=crashed", pathname: "/", hash: "" };
    expect(takeRestartNote(address, history(), true)).toMatch(/read afresh\. The commit message being written was kept\.$/);
    expect(takeRestartNote(address, history(), false)).toMatch(/read afresh\.$/);
  });

  it("keeps the rest of the address", () => {
    const kept = history();
    takeRestartNote({ search: "?restarted=crashed&view=1", pathname: "/index.html", hash: "#top" }, kept);
    expect(kept.replaced).toEqual(["/index.html?view=1#top"]);
  });

  it("says nothing and leaves the address alone after a normal start", () => {
    const kept = history();
    expect(takeRestartNote({ search: "", pathname: "/", hash: "" }, kept)).toBeNull();
    expect(takeRestartNote({ search: "?view=1", pathname: "/", hash: "" }, kept)).toBeNull();
    expect(kept.replaced).toEqual([]);
  });
});
