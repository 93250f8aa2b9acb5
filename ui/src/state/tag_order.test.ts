import { expect, it } from "vitest";
import { compareTags } from "./tag_order";

it.each([
  ["git.git's families", ["v2.9.0", "gitgui-0.6.0", "v2.43.0", "junio-gpg-pub", "gitgui-0.10.0", "v1.0.0", "v2.43.1"],
    ["gitgui-0.10.0", "gitgui-0.6.0", "junio-gpg-pub", "v2.43.1", "v2.43.0", "v2.9.0", "v1.0.0"]],
  ["releases before their pre-releases", ["v1.0-rc1", "v1.0", "v1.0-rc10", "v1.0-rc2", "v0.99.9"],
    ["v1.0", "v1.0-rc10", "v1.0-rc2", "v1.0-rc1", "v0.99.9"]],
  ["a longer version as the newer", ["2.1", "2.1.1", "10.0"], ["10.0", "2.1.1", "2.1"]],
  ["names that are no versions by their text", ["release", "abc2", "abc10", "beta"], ["abc10", "abc2", "beta", "release"]],
])("orders %s", (_, names, expected) => {
  expect([...names].sort(compareTags)).toEqual(expected);
});
