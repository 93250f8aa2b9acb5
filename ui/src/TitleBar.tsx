import type { RepositorySummary } from "./records";

function headLabel(repository: RepositorySummary): string {
  const head = repository.head;
  switch (head.kind) {
    case "branch":
    case "unborn":
      return head.name;
    case "detached":
      return `detached at ${head.commit.slice(0, 7)}`;
  }
}

export function TitleBar({ repository }: { repository: RepositorySummary | null }) {
  return (
    <header className="title-bar">
      {repository ? (
        <>
          <span className="title-bar__name" title={repository.path}>
            {repository.name}
          </span>
          <span className="title-bar__separator">·</span>
          <span className="title-bar__branch">{headLabel(repository)}</span>
          {repository.repositoryState !== "clean" && (
            <span className="badge badge--state">{repository.repositoryState}</span>
          )}
        </>
      ) : (
        <span className="title-bar__name">Quorvanta</span>
      )}
    </header>
  );
}
