import { describe, expect, it } from "vitest";
import { shortcutFor } from "./action_shortcuts";

const key = (key: string, modifiers: { ctrl?: boolean; shift?: boolean; alt?: boolean; meta?: boolean } = {}) => ({
  key,
  ctrlKey: modifiers.ctrl ?? false,
  shiftKey: modifiers.shift ?? false,
  altKey: modifiers.alt ?? false,
  metaKey: modifiers.meta ?? false,
});

describe("action shortcuts", () => {
  it.each([
    [key("f", { ctrl: true, alt: true }), "fetch"],
    [key("ArrowDown", { ctrl: true, shift: true }), "pull"],
    [key("ArrowUp", { ctrl: true, shift: true }), "push"],
    [key("S", { ctrl: true, shift: true }), "stash"],
    [key("b", { ctrl: true }), "branch"],
    // Taken by search, the reference filter and undo, or not ours at all.
    [key("f", { ctrl: true }), null],
    [key("F", { ctrl: true, shift: true }), null],
    [key("z", { ctrl: true }), null],
    [key("b", { ctrl: true, shift: true }), null],
    [key("ArrowUp", { ctrl: true }), null],
    [key("b"), null],
    [key("b", { ctrl: true, meta: true }), null],
  ])("%o runs %s", (event, action) => {
    expect(shortcutFor(event)).toBe(action);
  });
});
