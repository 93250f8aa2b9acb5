// The slash-command and skill picker of the prompt: what it offers for the
// text typed so far.

import type { LocalAgentCommand } from "../bridge/agents";
import type { CodexSkill } from "./live_session";

export interface PickerEntry {
  name: string;
  description: string | null;
  kind: "skill" | "command";
  // Empty for the agent's own fixed commands.
  path: string;
}

export const PICKER_LIMIT = 12;

// The word being typed when the prompt is a slash command ("/rev" gives
// "rev"), or null when the picker has nothing to offer.
export function slashQuery(text: string): string | null {
  const match = /^\/(\S*)$/.exec(text);
  return match === null ? null : match[1];
}

// The catalog's entries and the session's skills, each name once (the
// catalog first), filtered by the typed word: names that start with it
// first, then those that contain it.
export function pickerEntries(
  text: string,
  catalog: readonly LocalAgentCommand[],
  sessionSkills: readonly CodexSkill[],
): PickerEntry[] {
  const query = slashQuery(text);
  if (query === null) return [];
  const seen = new Set<string>();
  const all: PickerEntry[] = [];
  for (const entry of [
    ...catalog.map((command) => ({ ...command })),
    ...sessionSkills.map((skill) => ({ ...skill, kind: "skill" as const })),
  ]) {
    if (seen.has(entry.name)) continue;
    seen.add(entry.name);
    all.push({ name: entry.name, description: entry.description, kind: entry.kind, path: entry.path });
  }
  const needle = query.toLowerCase();
  const starts = all.filter((entry) => entry.name.toLowerCase().startsWith(needle));
  const contains = all.filter((entry) => !entry.name.toLowerCase().startsWith(needle) && entry.name.toLowerCase().includes(needle));
  return [...starts, ...contains].slice(0, PICKER_LIMIT);
}
