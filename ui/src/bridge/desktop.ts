// The window and the desktop around it: the window's own services, the
// events the native side sends, the desktop's conventions, and opening
// addresses, files and IDEs.

import { invoke } from "./invoke";
import type {
  IdeApplication,
  UpdateCheckAnswer,
  UpdateCheckSource,
  UpdateInstallAnswer,
  UpdaterState,
} from "../records";

// Events the native side sends.
export const events = {
  // The menu's "check for updates" item.
  checkForUpdates: "check-for-updates",
  focusReferenceFilter: "focus-reference-filter",
  openRepositoryFolder: "open-repository-folder",
  openRepositoryInIde: "open-repository-in-ide",
  showAbout: "show-about",
  // The menu's "worktrees" item: show the worktrees of the current tab.
  openWorktrees: "open-worktrees",
  remoteTagsUpdated: "repository-remote-tags-updated",
  // A file patch was answered before the blame of its removed lines was read;
  // that blame is ready now. Payload: { path, revision, filePath }.
  lineBlameReady: "repository-line-blame-ready",
  // A history page was answered before its line counts were read; they are
  // read now. Payload: { path, counts: CommitLineCounts[] }.
  lineCountsReady: "repository-line-counts-ready",
  // A background commit-graph write finished for the repository whose path is
  // the payload (a string). History pages read later walk faster; the rows
  // are the same, so pages already shown stay as they are.
  commitGraphUpdated: "commit-graph-updated",
} as const;

// The window's own services, outside the command table.
export const shell = {
  chooseFolder: (title?: string) =>
    invoke<string | null>("shell:open_dialog", { directory: true, title }),
  chooseFile: (title?: string) => invoke<string | null>("shell:open_dialog", { title }),
  chooseFiles: (title?: string) =>
    invoke<string[] | null>("shell:open_dialog", { multiple: true, title }),
  chooseSavePath: (title?: string, defaultName?: string) =>
    invoke<string | null>("shell:save_dialog", { title, defaultName }),
  message: (options: {
    message: string;
    title?: string;
    kind?: "info" | "warning" | "error";
    buttons?: "ok" | "okCancel" | "yesNo";
  }) => invoke<boolean>("shell:message", options),
  exit: () => invoke<null>("shell:exit"),
  relaunch: () => invoke<null>("shell:relaunch"),
  // An item of the page's menu, handled like a native menu item.
  menu: (identifier: string) => invoke<null>("shell:menu", { identifier }),

  // The updater and the other messages to the maker's service.
  checkForUpdates: (source: UpdateCheckSource) =>
    invoke<UpdateCheckAnswer>("shell:update_check", { source }),
  installUpdate: () => invoke<UpdateInstallAnswer>("shell:update_install"),
  updaterState: () => invoke<UpdaterState>("shell:updater_state"),
  setUsagePings: (enabled: boolean) => invoke<null>("shell:set_usage_pings", { enabled }),
  usagePing: (event: "app_start") => invoke<boolean>("shell:usage_ping", { event }),
  sendFeedback: (message: string) => invoke<null>("shell:send_feedback", { message }),
};

// The desktop the window runs on: its platform and its clock and date
// conventions (null where the desktop does not say), the main window's reveal
// once the interface is ready, and the maker's support page.
export interface RuntimePlatform {
  os: string;
  arch: string;
}

export const desktop = {
  runtimePlatform: () => invoke<RuntimePlatform>("runtime_platform"),
  usesTwentyFourHourTime: () => invoke<boolean | null>("system_uses_24_hour_time"),
  shortDateOrder: () => invoke<string | null>("system_short_date_order"),
  showMainWindow: () => invoke<null>("show_main_window"),
  openSupportUrl: (url: string) => invoke<null>("open_support_url", { url }),
};

// Opening a repository in an IDE, and the IDEs installed.
export const ideCommands = {
  openRepositoryInIde: (path: string, idePath: string) =>
    invoke<null>("open_repository_in_ide", { path, idePath }),
  listInstalledIdeApplications: (configuredPath: string | null) =>
    invoke<IdeApplication[]>("list_installed_ide_applications", { configuredPath }),
};

// Opens a web address in the desktop's browser.
export const openExternalUrl = (url: string) => invoke<null>("open_external_url", { url });
// A local file named in an agent's text (absolute, or under "~/"): opened with
// the desktop's program for it, or shown in its folder.
export const openLocalFile = (path: string) => invoke<null>("open_local_file", { path });
export const revealLocalFile = (path: string) => invoke<null>("reveal_local_file", { path });
// Opens a page of the hosting provider (https on its own web host only).
export const openHostingUrl = (url: string) => invoke<null>("open_hosting_url", { url });
