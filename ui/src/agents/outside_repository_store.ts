// Agents started from the start screen, outside any repository: they run in
// an empty folder of the application's own data folder.

import { attachments } from "../bridge/agents";
import type { AgentName } from "../bridge/agent_sessions";
import { errorText } from "../bridge/invoke";
import { Store, useStore } from "../state/store";
import { startLiveSession } from "./live_sessions_store";

export interface OutsideRepositoryState {
  // The empty folder, once prepared.
  origin: string | null;
  preparing: boolean;
  error: string | null;
}

export const outsideRepositoryStore = new Store<OutsideRepositoryState>({ origin: null, preparing: false, error: null });
export const useOutsideRepository = () => useStore(outsideRepositoryStore);

// Starts `agent` in the empty folder, preparing it first.
export async function startOutsideRepository(agent: AgentName): Promise<void> {
  if (outsideRepositoryStore.get().preparing) return;
  outsideRepositoryStore.set({ preparing: true, error: null });
  let origin: string;
  try {
    origin = await attachments.prepareEmptyOrigin();
  } catch (reason) {
    outsideRepositoryStore.set({ preparing: false, error: errorText(reason) });
    return;
  }
  outsideRepositoryStore.set({ origin, preparing: false });
  await startLiveSession(agent, origin);
}
