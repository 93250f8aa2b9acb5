// Opening, creating and cloning repositories, and the session of open tabs.

import { invoke, invokeLatest } from "./invoke";
import type { BootstrapPayload, CloneRepositoryResult, OpenRepositoryPayload, RecentRepository } from "../records";

export const repositoryCommands = {
  bootstrapRepositoryState: () =>
    invokeLatest<BootstrapPayload>("bootstrap", "bootstrap_repository_state"),
  openRepository: (path: string) => invoke<OpenRepositoryPayload>("open_repository", { path }),
  initializeRepository: (path: string) =>
    invoke<OpenRepositoryPayload>("initialize_repository", { path }),
  saveRepositorySession: (paths: string[], activePath: string | null) =>
    invoke<null>("save_repository_session", { paths, activePath }),
  removeRecentRepository: (path: string) =>
    invoke<RecentRepository[]>("remove_recent_repository", { path }),
  cloneRepository: (url: string, parent: string, directoryName: string) =>
    invoke<CloneRepositoryResult>("clone_repository", { url, parent, directoryName }),
  // The user reloads a repository whose own reads were paused (a read that
  // did not answer, a file it would wait on): they may start again.
  resumeRepositoryReads: (path: string) => invoke<boolean>("resume_repository_reads", { path }),
  cancelCloneRepository: (parent: string, directoryName: string) =>
    invoke<boolean>("cancel_clone_repository", { parent, directoryName }),
};
