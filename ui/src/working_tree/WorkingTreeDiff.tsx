import { useState } from "react";
import { PatchNotes } from "../common/PatchNotes";
import { PatchLines, PatchOptionsBar } from "../common/PatchView";
import type { WorkingTreeHunkAction } from "../records";
import { confirmDiscardOf } from "./file_actions";
import { patchLineText } from "./inline_edits";
import { LineEditor, type LineEditRequest } from "./LineEditor";
import {
  applyChosenLines,
  applyHunk,
  applyReviewedHunk,
  applyReviewedLines,
  editLine,
  isEditableLine,
  mergeLine,
  moveLine,
  reviewChosenLines,
  reviewHunk,
  splitLine,
} from "./line_actions";
import { HUNK_CONTEXT_LINES, hunkIndices, isChangedLine, linesDiscarded } from "./patch_selection";
import { tooLargeText } from "./too_large";
import type { WorkingTreeState, WorkingTreeStore } from "./working_tree_store";

// The chosen file's diff: the unstaged side (working tree against the index)
// or the staged side (index against HEAD), with hunk, line and inline actions.
export function WorkingTreeDiff({ store, state }: { store: WorkingTreeStore; state: WorkingTreeState }) {
  const [editing, setEditing] = useState<LineEditRequest | null>(null);
  const { file, patch } = state;
  if (file === null) return <p className="muted pad">Choose a file to see its changes</p>;
  const staged = file.list === "staged";
  const lines = patch?.lines ?? [];
  const hunks = hunkIndices(lines);
  const chosen = [...state.chosenLines].filter((index) => lines[index] !== undefined);
  const chosenChanged = chosen.filter((index) => isChangedLine(lines[index]));
  const single = chosen.length === 1 ? lines[chosen[0]] : undefined;
  const editable = single !== undefined && isEditableLine(single);
  const hunkActionsShown =
    state.whitespace === "show" && state.contextLines === HUNK_CONTEXT_LINES && file.list !== "untracked";
  const busy = state.busy !== null;
  // An unchanged file comes as its plain lines, without hunks.
  const unchanged = patch !== null && lines.length > 0 && lines.every((line) => line.kind === "context");

  // A discard acts on exactly what its confirmation showed, even when the
  // periodic refresh reads the diff again while the confirmation is open.
  const lineAction = async (action: WorkingTreeHunkAction) => {
    if (chosenChanged.length === 0) return;
    if (action !== "discard") {
      await applyChosenLines(store, action);
      return;
    }
    const reviewed = reviewChosenLines(store);
    if (reviewed === null) return;
    const what = chosenChanged.length === 1 ? "chosen line" : `${chosenChanged.length} chosen lines`;
    const discarded = linesDiscarded(lines, chosenChanged, staged);
    const contents = discarded.map((index) => lines[index].content);
    const note =
      discarded.length > chosenChanged.length
        ? "a changed line is restored whole: its removed half comes back, its added half goes"
        : "";
    if (!(await confirmDiscardOf(what, file.path, contents, note))) return;
    await applyReviewedLines(store, reviewed, action);
  };
  const hunkAction = async (hunk: number, action: WorkingTreeHunkAction) => {
    if (action !== "discard") {
      await applyHunk(store, hunk, action);
      return;
    }
    const reviewed = reviewHunk(store, hunk);
    if (reviewed === null) return;
    const contents = lines.filter((line, index) => hunks[index] === hunk && isChangedLine(line)).map((line) => line.content);
    if (!(await confirmDiscardOf(`hunk ${hunk + 1}`, file.path, contents))) return;
    await applyReviewedHunk(store, reviewed, action);
  };
  const startEdit = (mode: LineEditRequest["mode"]) => {
    if (single && editable) setEditing({ index: chosen[0], mode, text: patchLineText(single) });
  };
  const finish = (done: Promise<boolean>) => {
    setEditing(null);
    void done;
  };

  return (
    <div
      className="file-diff"
      onKeyDown={(event) => {
        if (editing !== null || event.target instanceof HTMLInputElement || event.target instanceof HTMLSelectElement) return;
        if (event.key === " " && chosenChanged.length > 0) {
          event.preventDefault();
          void lineAction(staged ? "unstage" : "stage");
        } else if (event.key === "F2" && editable) {
          event.preventDefault();
          startEdit("edit");
        }
      }}
    >
      <div className="file-diff__toolbar">
        <span className="file-diff__path mono" title={file.path}>
          {file.path}{" "}
          <span className="muted">
            · {unchanged ? "unchanged" : staged ? "staged" : file.list === "untracked" ? "untracked" : "unstaged"}
          </span>
        </span>
        <PatchOptionsBar
          whitespace={state.whitespace}
          contextLines={state.contextLines}
          onChange={(change) => store.setPatchOptions(change)}
        />
      </div>
      {chosenChanged.length > 0 || single ? (
        <div className="line-actions" role="toolbar" aria-label="Line actions">
          {chosenChanged.length > 0 &&
            (staged ? (
              <button className="button button--small" disabled={busy} title="Unstage the chosen lines (Space)" onClick={() => void lineAction("unstage")}>
                Unstage {chosenChanged.length === 1 ? "line" : `${chosenChanged.length} lines`}
              </button>
            ) : (
              <>
                <button className="button button--small" disabled={busy} title="Stage the chosen lines (Space)" onClick={() => void lineAction("stage")}>
                  Stage {chosenChanged.length === 1 ? "line" : `${chosenChanged.length} lines`}
                </button>
                <button className="button button--small" disabled={busy} onClick={() => void lineAction("discard")}>
                  Discard {chosenChanged.length === 1 ? "line" : `${chosenChanged.length} lines`}
                </button>
              </>
            ))}
          {editable && (
            <>
              <button className="button button--small" disabled={busy} title="Edit the line's text (F2)" onClick={() => startEdit("edit")}>
                Edit
              </button>
              <button className="button button--small" disabled={busy} onClick={() => startEdit("split")}>
                Split
              </button>
              <button
                className="button button--small"
                disabled={busy || single.newLine === 1}
                onClick={() => void mergeLine(store, chosen[0], "previous")}
              >
                Join with previous
              </button>
              <button className="button button--small" disabled={busy} onClick={() => void mergeLine(store, chosen[0], "next")}>
                Join with next
              </button>
              <button className="button button--small" disabled={busy} onClick={() => startEdit("move")}>
                Move…
              </button>
            </>
          )}
        </div>
      ) : (
        patch !== null &&
        !patch.binary &&
        lines.some(isChangedLine) && (
          <p className="line-actions muted">
            Click a line to {staged ? "unstage" : "stage"} it; shift-click to choose a range.
          </p>
        )
      )}
      {state.patchError !== null && <pre className="error-text">{state.patchError}</pre>}
      <PatchNotes patch={patch} />
      {patch === null ? (
        state.patchLoading && <div className="progress-bar" />
      ) : patch.tooLarge !== undefined ? (
        <p className="muted pad">{tooLargeText(patch.tooLarge, staged)}</p>
      ) : patch.binary ? (
        <p className="muted pad">Binary file: no text diff ({patch.byteCount} bytes of diff output)</p>
      ) : patch.truncated ? (
        <p className="muted pad">Too large to show: {patch.byteCount} bytes, more than the 524,288 bytes that are shown.</p>
      ) : lines.length === 0 ? (
        <p className="muted pad">No changes to show</p>
      ) : (
        <PatchLines
          key={`${patch.commit}:${patch.path}`}
          lines={lines}
          label="Working-tree diff"
          interaction={{
            chosen: state.chosenLines,
            onLineMouseDown: (index, event) => {
              if (editing !== null) setEditing(null);
              store.chooseLine(index, event.shiftKey ? "extend" : event.ctrlKey || event.metaKey ? "toggle" : "only");
            },
            hunkControls: hunkActionsShown
              ? (index) => (
                  <span className="hunk-actions" onMouseDown={(event) => event.stopPropagation()}>
                    {staged ? (
                      <button className="button button--tiny" disabled={busy} onClick={() => void hunkAction(hunks[index], "unstage")}>
                        Unstage hunk
                      </button>
                    ) : (
                      <>
                        <button className="button button--tiny" disabled={busy} onClick={() => void hunkAction(hunks[index], "stage")}>
                          Stage hunk
                        </button>
                        <button className="button button--tiny" disabled={busy} onClick={() => void hunkAction(hunks[index], "discard")}>
                          Discard hunk
                        </button>
                      </>
                    )}
                  </span>
                )
              : undefined,
            editor: (index) =>
              editing?.index === index ? (
                <LineEditor
                  request={editing}
                  onCancel={() => setEditing(null)}
                  onEdit={(text) => finish(editLine(store, index, text))}
                  onSplit={(text, offset) => finish(splitLine(store, index, text, offset))}
                  onMove={(target, placement) => finish(moveLine(store, index, target, placement))}
                />
              ) : null,
          }}
        />
      )}
    </div>
  );
}
