import { afterEach, beforeEach, expect, it } from "vitest";
import { FakeChannel, settle } from "../testing/fake_channel";
import { setClaudePath } from "./agent_settings_store";
import { choosePluginOperation, claudePluginsStore, runPluginCommand, setPluginTarget } from "./claude_plugins_store";

let channel: FakeChannel;

beforeEach(() => {
  channel = new FakeChannel();
  (globalThis as { webkit?: unknown }).webkit = { messageHandlers: { quorvanta: channel } };
});

afterEach(() => {
  setClaudePath("");
  delete (globalThis as { webkit?: unknown }).webkit;
});

it("runs the chosen plugin command with the configured Claude Code and shows its answer or its failure", async () => {
  setClaudePath("/opt/claude");
  choosePluginOperation("marketplace-add");
  setPluginTarget("  team/plugins ");
  const adding = runPluginCommand("/repo");
  await settle();
  expect(channel.sent()).toEqual([
    'run_claude_plugin_command {"executablePath":"/opt/claude","cwd":"/repo","operation":"marketplace-add","target":"team/plugins"}',
  ]);
  expect(claudePluginsStore.get().running).toBe(true);
  channel.last().resolve("Added marketplace team-plugins");
  await adding;
  expect(claudePluginsStore.get()).toMatchObject({ running: false, output: "Added marketplace team-plugins", error: null, target: "" });

  choosePluginOperation("install");
  setPluginTarget("-x");
  const installing = runPluginCommand("/repo");
  await settle();
  expect(channel.last().args).toMatchObject({ operation: "install", target: "-x" });
  channel.last().reject("Enter one plugin or marketplace name without whitespace");
  await installing;
  expect(claudePluginsStore.get()).toMatchObject({
    output: null,
    error: "Enter one plugin or marketplace name without whitespace",
    target: "-x",
  });
});
