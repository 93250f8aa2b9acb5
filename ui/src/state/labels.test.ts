import { describe, expect, it } from "vitest";
import { testReference } from "../testing/references";
import { labelMap } from "./labels";

const reference = testReference;

describe("labelMap", () => {
  it("orders a commit's labels branch, remote, tag, then by name, and peels annotated tags", () => {
    const map = labelMap([
      reference({ kind: "tag", displayName: "release-1", target: "tagobj", peeledTarget: "c1", remoteNames: ["origin"] }),
      reference({ kind: "remote", displayName: "origin/alpha", local: false }),
      reference({ displayName: "zeta" }),
      reference({ displayName: "Zeta" }),
      reference({ displayName: "other", target: "c2" }),
    ]);
    expect(map.get("c1")?.map((label) => label.name)).toEqual(["Zeta", "zeta", "origin/alpha", "release-1"]);
    expect(map.get("c1")?.[3].remoteNames).toEqual(["origin"]);
    expect(map.has("tagobj")).toBe(false);
    expect(map.get("c2")?.map((label) => label.name)).toEqual(["other"]);
  });
});
