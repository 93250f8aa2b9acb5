import { useEffect } from "react";
import type { AppState } from "../state/app_store";
import { WelcomeScreen } from "./WelcomeScreen";
import { SetupScreen } from "./SetupScreen";
import { loadSetup, setupPending, showsSetupScreen, useSetup } from "./setup_store";

// What shows while no repository is: on a first run (as the native side
// reports it) the set-up screen until it is left, otherwise the welcome screen.
export function StartScreen({ app }: { app: AppState }) {
  const setup = useSetup();
  const pending = setupPending(setup);
  useEffect(() => {
    if (pending) void loadSetup();
  }, [pending]);
  if (pending) return <main className="welcome" aria-busy="true" />;
  if (showsSetupScreen(setup) && app.tabs.length === 0) return <SetupScreen />;
  return <WelcomeScreen app={app} />;
}
