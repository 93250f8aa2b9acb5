// The JSON records the native side answers with, as the interface reads them.

export type HeadState =
  | { kind: "branch"; name: string; commit: string | null }
  | { kind: "detached"; commit: string }
  | { kind: "unborn"; name: string };

export type RepositoryState =
  | "clean"
  | "conflict"
  | "merge"
  | "rebase"
  | "cherryPick"
  | "revert"
  | "bisect";

export interface RemoteSummary {
  name: string;
  fetchUrl: string | null;
  pushUrl: string | null;
}

export interface RepositorySummary {
  name: string;
  path: string;
  worktreePath: string | null;
  gitDirectory: string;
  gitCommonDirectory: string;
  head: HeadState;
  branches: number;
  tags: number;
  isBare: boolean;
  repositoryState: RepositoryState;
  remotes: RemoteSummary[];
}

export interface RecentRepository {
  path: string;
  name: string;
  available: boolean;
  repository: RepositorySummary | null;
}

export interface BootstrapPayload {
  contractVersion: number;
  currentRepository: RepositorySummary | null;
  openRepositories: RepositorySummary[];
  recentRepositories: RecentRepository[];
}

export interface OpenRepositoryPayload {
  contractVersion: number;
  currentRepository: RepositorySummary;
  recentRepositories: RecentRepository[];
}
