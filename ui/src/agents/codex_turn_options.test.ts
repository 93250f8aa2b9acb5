import { describe, expect, it } from "vitest";
import { NO_CHOICES, codexTurnOptions, effortsFor, type CodexModel } from "./codex_turn_options";

const models: CodexModel[] = [
  { id: "large", efforts: ["low", "high"], isDefault: false },
  { id: "small", efforts: ["medium"], isDefault: true },
];

describe("Codex turn options", () => {
  it("sends only the choices made; plan mode is the plan collaboration mode", () => {
    const skill = { name: "review", path: "/s/SKILL.md" };
    const cases = [
      { choices: NO_CHOICES, skill: null, sent: { model: null, effort: null, collaborationMode: null, approvalPolicy: null, sandboxPolicy: null, skill: null } },
      {
        choices: { model: "large", effort: "high", planMode: true, approvalPolicy: "never", sandboxPolicy: "dangerFullAccess" },
        skill,
        sent: { model: "large", effort: "high", collaborationMode: "plan", approvalPolicy: "never", sandboxPolicy: "dangerFullAccess", skill },
      },
    ];
    for (const { choices, skill: chosen, sent } of cases) expect(codexTurnOptions(choices, chosen)).toEqual(sent);
  });

  it("offers the efforts of the chosen model, or of Codex's default one", () => {
    expect(effortsFor(models, "large")).toEqual(["low", "high"]);
    expect(effortsFor(models, "")).toEqual(["medium"]);
    expect(effortsFor([models[0]], "")).toEqual(["low", "high"]);
    expect(effortsFor(models, "gone")).toEqual([]);
  });
});
