import { describe, expect, it } from "vitest";
import { checkInputs, initialValues, workflowTrigger, type WorkflowInput } from "./workflow_inputs";
import { parseYaml } from "./workflow_yaml";

const RELEASE = `# Release by hand
name: "Release: build"
on:
  push:
    branches: [ main, 'release/*' ]
  workflow_dispatch:
    inputs:
      version:
        description: "Version to tag # not a comment"
        required: true
      channel:
        type: choice
        description: Where it goes
        options:
          - stable
          - "beta"
          - nightly # the default
        default: beta
      dry-run:
        type: boolean
        default: true
      retries:
        type: number
        default: 3
      target:
        type: environment
      notes:
        description: |
          Shown in the release.
          Two lines.
jobs:
  build:
    runs-on: ubuntu-latest
    steps:
      - uses: actions/checkout@v4
      - name: Build
        run: make
`;

describe("workflowTrigger", () => {
  it("reads the manual trigger's inputs in file order with their types, defaults and options", () => {
    const trigger = workflowTrigger(RELEASE);
    expect(trigger.manual).toBe(true);
    if (!trigger.manual) return;
    expect(trigger.inputs.map((input) => [input.name, input.type, input.required, input.defaultValue])).toEqual([
      ["version", "string", true, ""],
      ["channel", "choice", false, "beta"],
      ["dry-run", "boolean", false, true],
      ["retries", "number", false, "3"],
      ["target", "environment", false, ""],
      ["notes", "string", false, ""],
    ]);
    expect(trigger.inputs[0].description).toBe("Version to tag # not a comment");
    expect(trigger.inputs[1].options).toEqual(["stable", "beta", "nightly"]);
    expect(trigger.inputs[5].description).toBe("Shown in the release.\nTwo lines.\n");
  });

  it.each([
    ["on: workflow_dispatch\n", true],
    ["on: [push, workflow_dispatch]\n", true],
    ["'on':\n  workflow_dispatch:\n", true],
    ["on:\n  workflow_dispatch: {}\n  push:\n", true],
    ["on: push\n", false],
    ["on:\n  pull_request:\n    types: [opened]\n", false],
    ["name: no trigger\n", false],
  ])("%j is manual: %s", (yaml, manual) => {
    const trigger = workflowTrigger(yaml);
    expect(trigger.manual).toBe(manual);
    if (trigger.manual) expect(trigger.inputs).toEqual([]);
  });

  it.each([
    ["on:\n  workflow_dispatch:\n    inputs:\n      mode:\n        type: select\n", /unknown type “select”/],
    ["on:\n  workflow_dispatch:\n    inputs:\n      mode:\n        type: choice\n", /has no options/],
    ["on:\n  workflow_dispatch:\n    inputs:\n      two words:\n        type: string\n", /not one GitHub accepts/],
    ["on:\n  workflow_dispatch:\n b: 1\n", /could not be read/],
    ["on: {workflow_dispatch: \n", /could not be read/],
    [`on:\n  workflow_dispatch:\n    inputs:\n${Array.from({ length: 26 }, (_, n) => `      i${n}:\n        type: string\n`).join("")}`, /at most 25/],
  ])("refuses %j", (yaml, message) => {
    expect(() => workflowTrigger(yaml)).toThrow(message);
  });
});

describe("parseYaml", () => {
  it("reads nested sequences of maps, flow maps, quotes, folded text and scalar kinds", () => {
    expect(
      parseYaml(
        "a:\n- x: 1\n  y: [1, 'two', {k: v}]\n- plain text\nb: >-\n  folded\n  line\nc: 'it''s'\nd: \"tab\\tend\"\ne: ~\nf: false\n",
      ),
    ).toEqual({ a: [{ x: 1, y: [1, "two", { k: "v" }] }, "plain text"], b: "folded line", c: "it's", d: "tab\tend", e: null, f: false });
  });
});

describe("checkInputs", () => {
  const inputs: WorkflowInput[] = [
    { name: "version", description: "", required: true, type: "string", defaultValue: "", options: [] },
    { name: "channel", description: "", required: false, type: "choice", defaultValue: "beta", options: ["stable", "beta"] },
    { name: "dry-run", description: "", required: false, type: "boolean", defaultValue: true, options: [] },
    { name: "retries", description: "", required: false, type: "number", defaultValue: "", options: [] },
    { name: "target", description: "", required: false, type: "environment", defaultValue: "", options: [] },
  ];

  it("sends the defaults with the required value filled in, leaving empty optional inputs out", () => {
    const values = { ...initialValues(inputs), version: "1.2.0" };
    expect(checkInputs(inputs, values, ["production"])).toEqual({
      problems: {},
      inputs: { version: "1.2.0", channel: "beta", "dry-run": true },
    });
  });

  it("names what is wrong with each value", () => {
    const values = { version: "  ", channel: "nightly", "dry-run": false, retries: "three", target: "staging" };
    expect(checkInputs(inputs, values, ["production"]).problems).toEqual({
      version: "Required.",
      channel: "Choose one of the options.",
      retries: "Enter a number.",
      target: "Choose one of the repository's environments.",
    });
    // Environments not known: any name is sent as typed.
    const unknown = checkInputs(inputs, { ...values, version: "1", channel: "stable", retries: "2.5" }, null);
    expect(unknown).toEqual({ problems: {}, inputs: { version: "1", channel: "stable", "dry-run": false, retries: "2.5", target: "staging" } });
  });
});
