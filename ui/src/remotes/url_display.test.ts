import { describe, expect, it } from "vitest";
import { editedUrl, shownAddress } from "./url_display";

describe("addresses on screen", () => {
  it.each([
    ["https://ada:s3cret@example.com/team/app.git", "https://***@example.com/team/app.git"],
    ["https://ghp_token@github.com/o/r.git", "https://***@github.com/o/r.git"],
    ["HTTP://user@host:8080/r", "HTTP://***@host:8080/r"],
    ["ssh://git@example.com:2222/r.git", "ssh://***@example.com:2222/r.git"],
    // An "@" in the user-info itself: everything up to the last "@" of the authority.
    ["https://a@b:pw@host/r", "https://***@host/r"],
    // "@" after the host belongs to the path or query, not to user-info.
    ["https://example.com/team/app@v2.git", "https://example.com/team/app@v2.git"],
    // Every query value, path parameter value and the fragment, whatever their names.
    ["https://example.com/r?ref=a@b", "https://example.com/r?ref=***"],
    ["https://host/r.git?token=abc&x=1;y", "https://host/r.git?token=***&x=***;***"],
    ["https://host/r.git;token=abc/more;type=a", "https://host/r.git;token=***/more;type=***"],
    ["https://host/r.git#access_token=abc", "https://host/r.git#***"],
    ["https://u:p@host/r;x=1?q=2#f", "https://***@host/r;x=***?q=***#***"],
    ["https://host/r.git?flag", "https://host/r.git?***"],
    ["https://host/r.git?", "https://host/r.git?"],
    // Git's short form: a secret before the host is hidden, a user name alone stays.
    ["me:pw@host:repo", "***@host:repo"],
    ["me:pw@host:team/r.git", "***@host:team/r.git"],
    ["https://example.com/r.git", "https://example.com/r.git"],
    ["git@github.com:o/r.git", "git@github.com:o/r.git"],
    ["/srv/git/r.git", "/srv/git/r.git"],
    ["", ""],
  ])("%s is shown as %s", (url, shown) => {
    expect(shownAddress(url)).toBe(shown);
  });

  it("keeps the configured user-info when the hidden URL was not edited", () => {
    const original = "https://ada:s3cret@example.com/r.git";
    expect(editedUrl("https://***@example.com/r.git", original)).toBe(original);
    expect(editedUrl("https://example.com/other.git", original)).toBe("https://example.com/other.git");
    expect(editedUrl("https://bob:pw@example.com/r.git", null)).toBe("https://bob:pw@example.com/r.git");
  });
});
