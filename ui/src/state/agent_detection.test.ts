import { describe, expect, it } from "vitest";
import { DEFAULT_AGENT_DETECTION, parseAgentDetection } from "./agent_detection";

describe("parseAgentDetection", () => {
  it.each([
    ["nothing stored", null, DEFAULT_AGENT_DETECTION],
    ["text that is not JSON", "{", DEFAULT_AGENT_DETECTION],
    ["a JSON array", "[1,2]", DEFAULT_AGENT_DETECTION],
    [
      "one agent with a wrongly typed field",
      JSON.stringify({ claude: { enabled: false, executablePath: 7 } }),
      { claude: { enabled: false, executablePath: "" }, codex: DEFAULT_AGENT_DETECTION.codex },
    ],
    [
      "both agents",
      JSON.stringify({ claude: { enabled: true, executablePath: "/opt/claude" }, codex: { enabled: false, executablePath: "x" } }),
      { claude: { enabled: true, executablePath: "/opt/claude" }, codex: { enabled: false, executablePath: "x" } },
    ],
  ])("reads %s", (_, stored, settings) => {
    expect(parseAgentDetection(stored)).toEqual(settings);
  });
});
