// The diff view shared by commit reviews and the working tree: the white
// space and context choices, and the virtualised diff lines with their old
// and new numbers. The working tree adds chosen lines, hunk actions and an
// inline line editor.

import { useVirtualizer } from "@tanstack/react-virtual";
import { type MouseEvent, type ReactNode, useRef } from "react";
import type { LineBlame, PatchLine, PatchWhitespace } from "../records";
import { formatTime } from "../state/desktop_store";

export const LINE_HEIGHT = 19;

const CONTEXT_CHOICES = [0, 3, 10, 25, 100000];

export function PatchOptionsBar({
  whitespace,
  contextLines,
  onChange,
}: {
  whitespace: PatchWhitespace;
  contextLines: number;
  onChange: (change: { whitespace?: PatchWhitespace; contextLines?: number }) => void;
}) {
  return (
    <>
      <label title="How white space changes are shown">
        <select
          aria-label="White space"
          value={whitespace}
          onChange={(event) => onChange({ whitespace: event.target.value as PatchWhitespace })}
        >
          <option value="show">Show white space</option>
          <option value="ignoreChanges">Ignore space changes</option>
          <option value="ignoreAll">Ignore all space</option>
        </select>
      </label>
      <label title="Unchanged lines around each change">
        <select
          aria-label="Context lines"
          value={contextLines}
          onChange={(event) => onChange({ contextLines: Number(event.target.value) })}
        >
          {CONTEXT_CHOICES.map((lines) => (
            <option key={lines} value={lines}>
              {lines === 100000 ? "Whole file" : `${lines} lines`}
            </option>
          ))}
        </select>
      </label>
    </>
  );
}

export interface LineInteraction {
  chosen: ReadonlySet<number>;
  onLineMouseDown: (index: number, event: MouseEvent) => void;
  // Controls drawn at the end of a hunk line.
  hunkControls?: (index: number) => ReactNode;
  // An editor drawn in place of a line's text.
  editor?: (index: number) => ReactNode | null;
}

function blameText(blame: LineBlame | undefined): string {
  if (!blame) return "";
  return `${blame.commit.slice(0, 7)} ${blame.authorName}`;
}

function blameTitle(blame: LineBlame | undefined): string | undefined {
  if (!blame) return undefined;
  return `${blame.commit}\n${blame.authorName}, ${formatTime(blame.authoredAt)}\n${blame.subject}`;
}

export function PatchLines({
  lines,
  blameShown = false,
  newBlame,
  oldBlame,
  interaction,
  label = "Patch",
}: {
  lines: PatchLine[];
  blameShown?: boolean;
  newBlame?: ReadonlyMap<number, LineBlame>;
  oldBlame?: ReadonlyMap<number, LineBlame>;
  interaction?: LineInteraction;
  label?: string;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: lines.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => LINE_HEIGHT,
    overscan: 30,
  });
  return (
    <div ref={scroller} className="patch" tabIndex={0} aria-label={label}>
      <div className="patch__canvas" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((item) => {
          const line = lines[item.index];
          const blame =
            line.kind === "deletion" && line.oldLine !== null
              ? oldBlame?.get(line.oldLine)
              : line.newLine !== null
                ? newBlame?.get(line.newLine)
                : undefined;
          const chosen = interaction?.chosen.has(item.index) ?? false;
          const editor = interaction?.editor?.(item.index) ?? null;
          return (
            <div
              key={item.index}
              className={`patch-line patch-line--${line.kind}${chosen ? " is-chosen" : ""}`}
              data-line-index={item.index}
              style={{ transform: `translateY(${item.start}px)` }}
              onMouseDown={interaction ? (event) => interaction.onLineMouseDown(item.index, event) : undefined}
            >
              <span className="patch-line__number">{line.oldLine ?? ""}</span>
              <span className="patch-line__number">{line.newLine ?? ""}</span>
              {blameShown && (
                <span className="patch-line__blame" title={blameTitle(blame)}>
                  {blameText(blame)}
                </span>
              )}
              {editor ?? <span className="patch-line__content">{line.content}</span>}
              {line.kind === "hunk" && interaction?.hunkControls?.(item.index)}
            </div>
          );
        })}
      </div>
    </div>
  );
}
