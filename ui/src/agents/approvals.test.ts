import { describe, expect, it } from "vitest";
import {
  DEFAULT_DENIAL,
  approvalAnswer,
  claudeApproval,
  codexApproval,
  sessionScope,
  type ApprovalChoice,
  type ApprovalRequest,
} from "./approvals";

const write = claudeApproval("mcp-ab-0", "can_use_tool", {
  tool_name: "Write",
  input: { file_path: "/repo/notes.txt", content: "hi" },
}) as ApprovalRequest;
const bash = claudeApproval("mcp-ab-1", "can_use_tool", { tool_name: "Bash", input: { command: "ls", timeout: 5 } }) as ApprovalRequest;
const search = claudeApproval("mcp-ab-2", null, { tool_name: "WebSearch", input: { query: "roses" } }) as ApprovalRequest;

describe("Claude Code approvals", () => {
  it("reads the tool, its file or command, and names what a session allowance covers", () => {
    expect([write.toolName, write.filePath, write.command, sessionScope(write)]).toEqual([
      "Write",
      "/repo/notes.txt",
      null,
      "this tool on this file",
    ]);
    expect([bash.filePath, bash.command, sessionScope(bash)]).toEqual([null, "ls", "this command"]);
    expect(sessionScope(search)).toBe("this exact tool call");
    // The file is looked for under the names the permission server uses, in its order.
    expect(claudeApproval("x", null, { tool_name: "Edit", input: { path: 5, filePath: "/b", command: "c" } })?.filePath).toBe("/b");
    expect(claudeApproval("x", null, { input: {} })).toBeNull();
  });

  it.each<[string, ApprovalChoice, unknown]>([
    ["allow", { kind: "allow" }, { behavior: "allow" }],
    ["allow for the session", { kind: "allowForSession" }, { behavior: "allow", sessionPermission: true }],
    ["deny with a message", { kind: "deny", message: "  use the other file " }, { behavior: "deny", message: "use the other file" }],
    ["deny without one", { kind: "deny", message: "   " }, { behavior: "deny", message: DEFAULT_DENIAL }],
    [
      "allow an edited input",
      { kind: "allowEdited", inputText: '{"command":"ls -la"}' },
      { behavior: "allow", updatedInput: { command: "ls -la" } },
    ],
  ])("%s", (_case, choice, result) => {
    expect(approvalAnswer(bash, choice)).toEqual({ ok: true, result });
  });

  it.each([
    ["not JSON", "{command:", /not valid JSON/],
    ["not an object", '["ls"]', /must be a JSON object/],
  ])("refuses an edited input that is %s", (_case, inputText, error) => {
    const answer = approvalAnswer(bash, { kind: "allowEdited", inputText });
    expect(answer.ok).toBe(false);
    if (!answer.ok) expect(answer.error).toMatch(error);
  });
});

describe("Codex approvals", () => {
  const command = codexApproval("req-1", "item/commandExecution/requestApproval", {
    threadId: "thr",
    turnId: "t-1",
    itemId: "i-1",
    command: "git push origin main",
    reason: "needs the network",
    proposedExecpolicyAmendment: ["git", "push"],
  }) as ApprovalRequest;
  const patch = codexApproval(7, "item/fileChange/requestApproval", { turnId: "t-1", itemId: "i-2" }) as ApprovalRequest;
  const legacy = codexApproval(3, "execCommandApproval", { command: ["rm", "-rf", "build"], cwd: "/r" }) as ApprovalRequest;

  it("keeps the request id as given and reads the command and the offered rule", () => {
    expect([command.requestId, command.command, command.reason, command.proposedRule]).toEqual([
      "req-1",
      "git push origin main",
      "needs the network",
      ["git", "push"],
    ]);
    expect(patch.requestId).toBe(7);
    expect(legacy.command).toBe("rm -rf build");
    expect([sessionScope(command), sessionScope(patch)]).toEqual(["this command", "these file changes"]);
    // Not an approval: a notification, or another request of the app-server.
    expect(codexApproval(null, "item/commandExecution/requestApproval", {})).toBeNull();
    expect(codexApproval(4, "item/tool/requestUserInput", {})).toBeNull();
  });

  it.each<[string, ApprovalRequest, ApprovalChoice, unknown]>([
    ["allow", command, { kind: "allow" }, { decision: "accept" }],
    ["allow for the session", patch, { kind: "allowForSession" }, { decision: "acceptForSession" }],
    ["deny", command, { kind: "deny", message: "no" }, { decision: "decline" }],
    [
      "allow by the offered rule",
      command,
      { kind: "allowRule" },
      { decision: { acceptWithExecpolicyAmendment: { execpolicy_amendment: ["git", "push"] } } },
    ],
    ["allow (older protocol)", legacy, { kind: "allow" }, { decision: "approved" }],
    ["allow for the session (older protocol)", legacy, { kind: "allowForSession" }, { decision: "approved_for_session" }],
    ["deny (older protocol)", legacy, { kind: "deny", message: "" }, { decision: "denied" }],
  ])("%s", (_case, request, choice, result) => {
    expect(approvalAnswer(request, choice)).toEqual({ ok: true, result });
  });

  it("offers no rule or edit it cannot send", () => {
    expect(approvalAnswer(patch, { kind: "allowRule" }).ok).toBe(false);
    expect(approvalAnswer(command, { kind: "allowEdited", inputText: "{}" }).ok).toBe(false);
  });
});
