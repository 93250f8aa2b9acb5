import { expect, it } from "vitest";
import { followWaiting, waitingStore } from "./waiting_store";

it("says what a repository's waiting command waits for, until none waits", () => {
  followWaiting({ paths: ["/a"], command: "execute_branch_checkout", behind: "fetch_all_remotes" });
  followWaiting({ paths: ["/a"], command: "delete_branch", behind: "execute_branch_checkout" });
  expect(waitingStore.get().said).toEqual({ "/a": "Waiting for the fetch to finish…" });
  followWaiting({ paths: ["/a"], command: "execute_branch_checkout", behind: null });
  expect(waitingStore.get().said).toEqual({ "/a": "Waiting for the checkout to finish…" });
  followWaiting({ paths: ["/a"], command: "delete_branch", behind: null });
  expect(waitingStore.get().said).toEqual({});
});
