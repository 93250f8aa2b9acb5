import { useEffect, useRef, useState } from "react";
import type { LineMovePlacement } from "../records";

export type LineEditMode = "edit" | "split" | "move";

export interface LineEditRequest {
  index: number;
  mode: LineEditMode;
  text: string;
}

// Drawn in place of a diff line's text. Edit: Enter writes the text. Split:
// Enter splits at the cursor. Move: the target line number and whether the
// line goes before or after it. Escape cancels.
export function LineEditor({
  request,
  onEdit,
  onSplit,
  onMove,
  onCancel,
}: {
  request: LineEditRequest;
  onEdit: (text: string) => void;
  onSplit: (text: string, offset: number) => void;
  onMove: (target: number, placement: LineMovePlacement) => void;
  onCancel: () => void;
}) {
  const [text, setText] = useState(request.text);
  const [target, setTarget] = useState("");
  const [placement, setPlacement] = useState<LineMovePlacement>("after");
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const keys = (event: React.KeyboardEvent<HTMLElement>, submit: () => void) => {
    event.stopPropagation();
    if (event.key === "Escape") {
      event.preventDefault();
      onCancel();
    } else if (event.key === "Enter") {
      event.preventDefault();
      submit();
    }
  };
  if (request.mode === "move") {
    return (
      <span className="line-editor" onMouseDown={(event) => event.stopPropagation()}>
        <span className="muted">Move this line</span>
        <select
          aria-label="Placement"
          value={placement}
          onChange={(event) => setPlacement(event.target.value as LineMovePlacement)}
        >
          <option value="before">before</option>
          <option value="after">after</option>
        </select>
        <span className="muted">line</span>
        <input
          ref={input}
          aria-label="Target line number"
          className="line-editor__number"
          inputMode="numeric"
          value={target}
          onChange={(event) => setTarget(event.target.value.replace(/\D/g, ""))}
          onKeyDown={(event) => keys(event, () => target !== "" && onMove(Number(target), placement))}
        />
      </span>
    );
  }
  return (
    <span className="line-editor" onMouseDown={(event) => event.stopPropagation()}>
      <input
        ref={input}
        aria-label={request.mode === "split" ? "Split the line at the cursor" : "Line text"}
        title={request.mode === "split" ? "Enter splits the line at the cursor; Escape cancels" : "Enter saves; Escape cancels"}
        className="line-editor__text"
        spellCheck={false}
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={(event) =>
          keys(event, () =>
            request.mode === "split"
              ? onSplit(text, event.currentTarget.selectionStart ?? text.length)
              : onEdit(text),
          )
        }
      />
    </span>
  );
}
