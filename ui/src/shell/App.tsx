import { useEffect } from "react";
import { handleActionShortcut } from "../action_shortcuts";
import { HistoryDialogHost } from "../history_actions/HistoryDialogHost";
import { ContextMenu } from "../menus/ContextMenu";
import { PlanReviewDialog } from "../plans/PlanReviewDialog";
import { ideCommands, events } from "../bridge/desktop";
import { listen } from "../bridge/invoke";
import type { CommitLineCounts } from "../records";
import { workingTreeCommands } from "../bridge/working_tree";
import { ConsoleDrawer } from "./ConsoleDrawer";
import { NoticeBar } from "./NoticeBar";
import { QuestionDialog } from "./QuestionDialog";
import { RepositoryTabs } from "./RepositoryTabs";
import { UnreadableRepositoryPanel } from "./UnreadableRepositoryPanel";
import { RepositoryWorkspace } from "./RepositoryWorkspace";
import { SettingsDialog } from "../settings/SettingsDialog";
import { AboutDialog } from "./AboutDialog";
import { showAbout } from "../state/about_store";
import { TitleBar } from "./TitleBar";
import { UpdateDialog } from "./UpdateDialog";
import { StartScreen } from "../onboarding/StartScreen";
import {
  act,
  activeRepository,
  appStore,
  loadBootstrap,
  requestFocus,
  showNotice,
  showSettings,
  useApp,
} from "../state/app_store";
import { watchConsole } from "../state/console_store";
import { takeRestartNote } from "../state/page_restart";
import { desktopStore, loadDesktop } from "../state/desktop_store";
import { useSelected } from "../state/store";
import { knownView, repositoryView } from "../state/repository_view";
import { applyDiagnostics, configuredIde, settingsStore } from "../state/settings_store";
import { checkForUpdates, pingAtStart } from "../state/update_store";

function currentPath(): string | null {
  return activeRepository(appStore.get())?.path ?? null;
}

function useNativeEvents() {
  useEffect(() => {
    const stops = [
      listen(events.checkForUpdates, () => void checkForUpdates("manual")),
      listen(events.focusReferenceFilter, () => requestFocus("filter")),
      listen(events.openWorktrees, () => requestFocus("worktrees")),
      listen(events.showAbout, () => void showAbout()),
      listen(events.remoteTagsUpdated, (payload) => {
        if (typeof payload !== "string") return;
        for (const tab of appStore.get().tabs) {
          if (tab.path.replaceAll("\\", "/") === payload) void knownView(tab.path)?.remoteTagsUpdated();
        }
      }),
      listen(events.lineBlameReady, (payload) => {
        const { path, filePath } = (payload ?? {}) as { path?: unknown; filePath?: unknown };
        if (typeof path !== "string" || typeof filePath !== "string") return;
        for (const tab of appStore.get().tabs) {
          if (tab.path.replaceAll("\\", "/") === path) knownView(tab.path)?.lineBlameReady(filePath);
        }
      }),
      listen(events.lineCountsReady, (payload) => {
        const { path, counts } = (payload ?? {}) as { path?: unknown; counts?: unknown };
        if (typeof path !== "string" || !Array.isArray(counts)) return;
        for (const tab of appStore.get().tabs) {
          if (tab.path.replaceAll("\\", "/") === path) knownView(tab.path)?.lineCountsReady(counts as CommitLineCounts[]);
        }
      }),
      listen(events.openRepositoryFolder, () => {
        const path = currentPath();
        if (path !== null) void act(() => workingTreeCommands.revealWorktreeFile(path, ""));
      }),
      listen(events.openRepositoryInIde, () => {
        const path = currentPath();
        if (path !== null) void act(() => ideCommands.openRepositoryInIde(path, configuredIde() ?? ""));
      }),
    ];
    return () => stops.forEach((stop) => stop());
  }, []);
}

function useShortcuts() {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey && !event.altKey && event.key.toLowerCase() === "f") {
        event.preventDefault();
        requestFocus(event.shiftKey ? "filter" : "search");
      } else if (event.key === "Escape" && appStore.get().settingsOpen) {
        showSettings(false);
      } else {
        handleActionShortcut(event);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}

export function App() {
  const app = useApp();
  const active = activeRepository(app);
  useEffect(() => {
    const restarted = takeRestartNote();
    if (restarted !== null) showNotice(restarted);
    void loadDesktop();
    void loadBootstrap();
    void applyDiagnostics(settingsStore.get().diagnostics);
    void pingAtStart();
  }, []);
  useNativeEvents();
  useShortcuts();
  const activePath = active?.path ?? null;
  useEffect(() => watchConsole(activePath, app.consoleOpen), [activePath, app.consoleOpen]);
  // Every date is written in the desktop's conventions, so the window waits for them.
  const desktopLoaded = useSelected(desktopStore, (state) => state.loaded);
  if (!desktopLoaded) return null;

  const unreadable = active === null ? app.unreadable.find((entry) => entry.path === app.activePath) : undefined;
  const welcome = app.welcomeOpen || (active === null && unreadable === undefined);
  return (
    <div className="app">
      <TitleBar repository={welcome ? null : active} consoleOpen={app.consoleOpen} />
      {app.tabs.length + app.unreadable.length > 0 && (
        <RepositoryTabs
          tabs={app.tabs}
          unreadable={app.unreadable}
          activePath={welcome ? null : (activePath ?? unreadable?.path ?? null)}
        />
      )}
      <NoticeBar path={welcome ? null : activePath} />
      {!welcome && unreadable !== undefined ? (
        <UnreadableRepositoryPanel key={unreadable.path} entry={unreadable} />
      ) : welcome || active === null ? (
        <StartScreen app={app} />
      ) : (
        <RepositoryWorkspace key={active.path} view={repositoryView(active)} />
      )}
      {app.consoleOpen && <ConsoleDrawer />}
      {app.settingsOpen && <SettingsDialog />}
      <AboutDialog />
      <UpdateDialog />
      <PlanReviewDialog />
      <HistoryDialogHost />
      <QuestionDialog />
      <ContextMenu />
    </div>
  );
}
