// What a Codex turn can be asked to do differently: the model and its
// reasoning effort, planning first, when commands need approval and what the
// sandbox lets them touch. Empty choices are left to Codex.

import type { CodexSkillSelection, CodexTurnOptions } from "../bridge/agents";
import { at, stringAt } from "./json_fields";

export interface CodexModel {
  id: string;
  // The reasoning efforts the model supports, in the order Codex lists them.
  efforts: string[];
  isDefault: boolean;
}

export interface CodexTurnChoices {
  model: string;
  effort: string;
  planMode: boolean;
  approvalPolicy: string;
  sandboxPolicy: string;
}

export const NO_CHOICES: CodexTurnChoices = { model: "", effort: "", planMode: false, approvalPolicy: "", sandboxPolicy: "" };

export const APPROVAL_POLICIES: { value: string; label: string }[] = [
  { value: "untrusted", label: "Ask unless trusted" },
  { value: "on-request", label: "Ask when Codex asks" },
  { value: "on-failure", label: "Ask after a failure" },
  { value: "never", label: "Never ask" },
];

export const SANDBOX_POLICIES: { value: string; label: string }[] = [
  { value: "readOnly", label: "Read only" },
  { value: "workspaceWrite", label: "Write in the workspace" },
  { value: "dangerFullAccess", label: "Full access" },
];

function effortsOf(model: unknown): string[] {
  const list = at(model, "supportedReasoningEfforts");
  if (!Array.isArray(list)) return [];
  const efforts: string[] = [];
  for (const entry of list) {
    const effort = typeof entry === "string" ? entry : stringAt(entry, "reasoningEffort");
    if (effort !== null && !efforts.includes(effort)) efforts.push(effort);
  }
  return efforts;
}

// The models of Codex's "model/list" answer.
export function codexModels(data: unknown): CodexModel[] {
  const list = at(data, "data");
  if (!Array.isArray(list)) return [];
  const models: CodexModel[] = [];
  for (const model of list) {
    const id = stringAt(model, "id") ?? stringAt(model, "model");
    if (id === null || models.some((known) => known.id === id)) continue;
    models.push({ id, efforts: effortsOf(model), isDefault: at(model, "isDefault") === true });
  }
  return models;
}

// The efforts offered for `modelId`; for Codex's default model ("") those
// of the model it marks as default, else of the first.
export function effortsFor(models: readonly CodexModel[], modelId: string): string[] {
  const model =
    modelId === "" ? (models.find((known) => known.isDefault) ?? models[0]) : models.find((known) => known.id === modelId);
  return model?.efforts ?? [];
}

// The options sent with a new turn: every choice made, and nothing for
// those left to Codex.
export function codexTurnOptions(choices: CodexTurnChoices, skill: CodexSkillSelection | null): CodexTurnOptions {
  const chosen = (value: string) => (value === "" ? null : value);
  return {
    model: chosen(choices.model),
    effort: chosen(choices.effort),
    collaborationMode: choices.planMode ? "plan" : null,
    approvalPolicy: chosen(choices.approvalPolicy),
    sandboxPolicy: chosen(choices.sandboxPolicy),
    skill,
  };
}
