// The run-workflow form's fields: the inputs a workflow's manual trigger
// declares, read from its file, and the values the user filled in checked
// and turned into what GitHub takes.

import type { WorkflowInputValue } from "../bridge/hosting";
import { parseYaml, type YamlValue } from "./workflow_yaml";

export type WorkflowInputType = "string" | "boolean" | "choice" | "number" | "environment";

export interface WorkflowInput {
  name: string;
  description: string;
  required: boolean;
  type: WorkflowInputType;
  defaultValue: string | boolean;
  options: string[];
}

export type WorkflowTrigger = { manual: false } | { manual: true; inputs: WorkflowInput[] };

// GitHub's own limits on a manual run's inputs.
export const MAX_INPUTS = 25;
const NAME = /^[A-Za-z_][A-Za-z0-9_-]*$/;
const TYPES: WorkflowInputType[] = ["string", "boolean", "choice", "number", "environment"];

type Map = { [key: string]: YamlValue };
const isMap = (value: YamlValue | undefined): value is Map => typeof value === "object" && value !== null && !Array.isArray(value);
const text = (value: YamlValue | undefined): string => (value === null || value === undefined ? "" : typeof value === "object" ? "" : String(value));

function readInput(name: string, value: YamlValue): WorkflowInput {
  if (!NAME.test(name) || name.length > 100) throw new Error(`The input name “${name}” is not one GitHub accepts.`);
  const fields: Map = isMap(value) ? value : {};
  const declared = text(fields.type) || "string";
  if (!TYPES.includes(declared as WorkflowInputType)) throw new Error(`The input “${name}” has the unknown type “${declared}”.`);
  const type = declared as WorkflowInputType;
  const options = Array.isArray(fields.options) ? fields.options.map((option) => text(option)) : [];
  if (type === "choice" && options.length === 0) throw new Error(`The choice input “${name}” has no options.`);
  const required = fields.required === true || fields.required === "true";
  const fallback = fields.default;
  const defaultValue =
    type === "boolean" ? fallback === true || fallback === "true" : type === "choice" && fallback == null ? (required ? options[0] : "") : text(fallback);
  return { name, description: text(fields.description), required, type, defaultValue, options };
}

// Whether the workflow file can be run by hand, and its inputs in file order.
export function workflowTrigger(yaml: string): WorkflowTrigger {
  let document: YamlValue;
  try {
    document = parseYaml(yaml);
  } catch (reason) {
    throw new Error(`The workflow file could not be read: ${reason instanceof Error ? reason.message : String(reason)}`);
  }
  if (!isMap(document)) return { manual: false };
  // YAML 1.1 readers take a bare `on` for true; workflow files mean the key.
  const on = document.on ?? document.true;
  if (on === "workflow_dispatch") return { manual: true, inputs: [] };
  if (Array.isArray(on)) return on.includes("workflow_dispatch") ? { manual: true, inputs: [] } : { manual: false };
  if (!isMap(on) || !("workflow_dispatch" in on)) return { manual: false };
  const dispatch = on.workflow_dispatch;
  const inputs = isMap(dispatch) && isMap(dispatch.inputs) ? Object.entries(dispatch.inputs) : [];
  if (inputs.length > MAX_INPUTS) throw new Error(`The workflow declares ${inputs.length} inputs; GitHub takes at most ${MAX_INPUTS}.`);
  return { manual: true, inputs: inputs.map(([name, value]) => readInput(name, value)) };
}

export type InputValues = Record<string, string | boolean>;

export function initialValues(inputs: WorkflowInput[]): InputValues {
  return Object.fromEntries(inputs.map((input) => [input.name, input.defaultValue]));
}

export interface CheckedInputs {
  problems: Record<string, string>;
  inputs: Record<string, WorkflowInputValue>;
}

// What is wrong with each filled-in value, and the values to send: a
// required input must be filled in, a number must be one, a choice one of its
// options, an environment one of the repository's (when they are known).
// Optional inputs left empty are left out, so the workflow's default applies.
export function checkInputs(inputs: WorkflowInput[], values: InputValues, environments: string[] | null): CheckedInputs {
  const problems: Record<string, string> = {};
  const sent: Record<string, WorkflowInputValue> = {};
  for (const input of inputs) {
    const value = values[input.name] ?? input.defaultValue;
    if (input.type === "boolean") {
      sent[input.name] = value === true;
      continue;
    }
    const filled = String(value).trim();
    if (filled === "") {
      if (input.required) problems[input.name] = "Required.";
      continue;
    }
    if (input.type === "number" && !Number.isFinite(Number(filled))) problems[input.name] = "Enter a number.";
    else if (input.type === "choice" && !input.options.includes(filled)) problems[input.name] = "Choose one of the options.";
    else if (input.type === "environment" && environments !== null && !environments.includes(filled))
      problems[input.name] = "Choose one of the repository's environments.";
    else if (new TextEncoder().encode(filled).length > 65_000) problems[input.name] = "Too long for GitHub.";
    else sent[input.name] = input.type === "string" ? String(value) : filled;
  }
  return { problems, inputs: sent };
}
