import { useEffect } from "react";
import type { ConflictBlock, ConflictResolutionPayload } from "../records";
import { useStore } from "../state/store";
import { type ConflictStore, isStaleViewRefusal, type SideChoice } from "./conflict_store";
import { openMergeTool } from "./file_actions";
import type { WorkingTreeStore } from "./working_tree_store";

function Side({ title, text, kind }: { title: string; text: string | null; kind: string }) {
  return (
    <div className={`conflict-side conflict-side--${kind}`}>
      <div className="conflict-side__label">{title}</div>
      <pre className="conflict-side__text">{text === null ? "" : text === "" ? "(nothing)" : text}</pre>
    </div>
  );
}

function Choices({
  payload,
  onChoose,
  disabled,
  scope,
}: {
  payload: Pick<ConflictResolutionPayload, "currentLabel" | "incomingLabel">;
  onChoose: (choice: SideChoice) => void;
  disabled: boolean;
  scope: string;
}) {
  return (
    <span className="conflict-choices" role="group" aria-label={`Resolve ${scope}`}>
      <button className="button button--small" disabled={disabled} onClick={() => onChoose("current")}>
        Use ours ({payload.currentLabel})
      </button>
      <button className="button button--small" disabled={disabled} onClick={() => onChoose("incoming")}>
        Use theirs ({payload.incomingLabel})
      </button>
      <button className="button button--small" disabled={disabled} onClick={() => onChoose("both")}>
        Use both
      </button>
    </span>
  );
}

function Block({ block, conflicts, busy }: { block: ConflictBlock; conflicts: ConflictStore; busy: boolean }) {
  return (
    <section className="conflict-block" aria-label={`Conflict ${block.index + 1}`}>
      <header className="conflict-block__head">
        <span>
          Conflict {block.index + 1} <span className="muted">lines {block.startLine}–{block.endLine}</span>
        </span>
        <Choices
          payload={block}
          scope={`conflict ${block.index + 1}`}
          disabled={busy}
          onChoose={(choice) => void conflicts.choose(block.index, choice)}
        />
      </header>
      <Side title={`Ours: ${block.currentLabel}`} text={block.current} kind="current" />
      {block.base !== null && <Side title={`Base: ${block.baseLabel ?? "common ancestor"}`} text={block.base} kind="base" />}
      <Side title={`Theirs: ${block.incomingLabel}`} text={block.incoming} kind="incoming" />
    </section>
  );
}

const STATE_NOTES: Record<string, string> = {
  readyToStage: "No conflict markers are left. Stage the file to mark it resolved.",
  chooseCurrentOrRemove: "The incoming side deleted this file: keep ours, or take theirs to remove it.",
  chooseIncomingOrRemove: "Our side deleted this file: take theirs, or keep ours to remove it.",
};

// The conflict view of the chosen conflicted file.
export function ConflictView({
  conflicts,
  tree,
  filePath,
  busy,
}: {
  conflicts: ConflictStore;
  tree: WorkingTreeStore;
  filePath: string;
  busy: boolean;
}) {
  const state = useStore(conflicts);
  useEffect(() => {
    void conflicts.show(filePath);
  }, [conflicts, filePath]);
  const payload = state.filePath === filePath ? state.payload : null;
  return (
    <div className="conflict-view" aria-label="Conflict view">
      <div className="file-diff__toolbar">
        <span className="file-diff__path mono" title={filePath}>
          {filePath} <span className="muted">· conflicted</span>
        </span>
        {payload !== null && (payload.conflicts.length > 0 || payload.resolutionState.startsWith("choose")) && (
          <Choices payload={payload} scope="the whole file" disabled={busy} onChoose={(choice) => void conflicts.choose(null, choice)} />
        )}
        <button className="button button--small" disabled={busy} onClick={() => void openMergeTool(tree, filePath)}>
          Open merge tool
        </button>
        <button className="button button--small button--primary" disabled={busy} onClick={() => void conflicts.markResolved()}>
          Mark resolved
        </button>
      </div>
      {state.error !== null && (
        <div className="conflict-view__error" role="alert">
          <pre className="error-text">{state.error}</pre>
          {isStaleViewRefusal(state.error) && (
            <p className="muted pad">The file was read again below; review it and choose again.</p>
          )}
        </div>
      )}
      {state.loading && payload === null && <div className="progress-bar" />}
      {payload !== null && (
        <div className="conflict-view__blocks">
          {payload.resolutionReason !== null && <p className="pad">{payload.resolutionReason}</p>}
          {STATE_NOTES[payload.resolutionState] && payload.conflicts.length === 0 && (
            <p className="pad muted">{STATE_NOTES[payload.resolutionState]}</p>
          )}
          {payload.conflicts.map((block) => (
            <Block key={`${block.index}:${block.startLine}`} block={block} conflicts={conflicts} busy={busy} />
          ))}
        </div>
      )}
    </div>
  );
}
