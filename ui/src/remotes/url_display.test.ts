import { describe, expect, it } from "vitest";
import { editedUrl, hideUserInfo } from "./url_display";

describe("remote URLs on screen", () => {
  it.each([
    ["https://ada:s3cret@example.com/team/app.git", "https://***@example.com/team/app.git"],
    ["https://ghp_token@github.com/o/r.git", "https://***@github.com/o/r.git"],
    ["HTTP://user@host:8080/r", "HTTP://***@host:8080/r"],
    ["ssh://git@example.com:2222/r.git", "ssh://***@example.com:2222/r.git"],
    // An "@" in the user-info itself: everything up to the last "@" of the authority.
    ["https://a@b:pw@host/r", "https://***@host/r"],
    // "@" after the host belongs to the path or query, not to user-info.
    ["https://example.com/team/app@v2.git", "https://example.com/team/app@v2.git"],
    ["https://example.com/r?ref=a@b", "https://example.com/r?ref=a@b"],
    ["https://example.com/r.git", "https://example.com/r.git"],
    ["git@github.com:o/r.git", "git@github.com:o/r.git"],
    ["/srv/git/r.git", "/srv/git/r.git"],
    ["", ""],
  ])("%s is shown as %s", (url, shown) => {
    expect(hideUserInfo(url)).toBe(shown);
  });

  it("keeps the configured user-info when the hidden URL was not edited", () => {
    const original = "https://ada:s3cret@example.com/r.git";
    expect(editedUrl("https://***@example.com/r.git", original)).toBe(original);
    expect(editedUrl("https://example.com/other.git", original)).toBe("https://example.com/other.git");
    expect(editedUrl("https://bob:pw@example.com/r.git", null)).toBe("https://bob:pw@example.com/r.git");
  });
});
