import { describe, expect, it } from "vitest";
import type { TodoAction } from "../action_records";
import { moved, todoItems, todoProblem, withAction, withMessage, type TodoLine } from "./todo_editor";

const lines = (...actions: TodoAction[]): TodoLine[] =>
  actions.map((action, index) => ({ commit: `c${index}`, action, message: null, subject: `Subject ${index}` }));

describe("the interactive rebase todo", () => {
  it.each([
    [["pick", "squash", "fixup"], null],
    [["squash", "pick"], "the first commit cannot be squashed or fixed up"],
    [["fixup", "pick"], "the first commit cannot be squashed or fixed up"],
    // Dropped lines leave nothing to fold into either.
    [["drop", "drop", "fixup", "pick"], "the first commit cannot be squashed or fixed up"],
    [["drop", "pick", "squash"], null],
    [["drop", "drop"], null],
  ] as const)("%j: %s", (actions, problem) => {
    expect(todoProblem(lines(...actions))).toBe(problem);
  });

  it("needs a message for every reword, starting from the subject", () => {
    let todo = withAction(lines("pick", "pick"), 1, "reword");
    expect(todo[1].message).toBe("Subject 1");
    expect(todoProblem(todo)).toBeNull();
    todo = withMessage(todo, 1, "  \n");
    expect(todoProblem(todo)).toBe("reworded commits require a commit message");
  });

  it("moves lines and sends messages only with rewords", () => {
    let todo = withMessage(withAction(lines("pick", "pick", "pick"), 0, "reword"), 0, "New message");
    todo = withAction(todo, 0, "pick");
    todo = moved(todo, 2, 0);
    expect(todoItems(todo)).toEqual([
      { commit: "c2", action: "pick", message: null },
      { commit: "c0", action: "pick", message: null },
      { commit: "c1", action: "pick", message: null },
    ]);
    expect(moved(todo, 0, 5)).toBe(todo);
  });
});
