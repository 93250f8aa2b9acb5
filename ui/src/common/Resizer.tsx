import { useCallback, useState } from "react";

// A size that the window remembers between runs.
export function useRememberedSize(key: string, initial: number): [number, (size: number) => void] {
  const [size, setSize] = useState(() => {
    const stored = Number(localStorage.getItem(`quorvanta.size:${key}`));
    return Number.isFinite(stored) && stored > 0 ? stored : initial;
  });
  const remember = useCallback(
    (next: number) => {
      setSize(next);
      localStorage.setItem(`quorvanta.size:${key}`, String(Math.round(next)));
    },
    [key],
  );
  return [size, remember];
}

// A drag handle between two panes: a vertical one between panes side by side,
// a horizontal one between panes stacked. `direction` 1 grows the pane before
// it as the pointer moves right (or down), -1 the pane after it.
export function Resizer({
  size,
  onResize,
  direction,
  min,
  max,
  label,
  orientation = "vertical",
}: {
  size: number;
  onResize: (size: number) => void;
  direction: 1 | -1;
  min: number;
  max: number;
  label: string;
  orientation?: "vertical" | "horizontal";
}) {
  const vertical = orientation === "vertical";
  const [less, more] = vertical ? ["ArrowLeft", "ArrowRight"] : ["ArrowUp", "ArrowDown"];
  const along = (event: { clientX: number; clientY: number }) => (vertical ? event.clientX : event.clientY);
  return (
    <div
      className={vertical ? "resizer" : "resizer resizer--horizontal"}
      role="separator"
      aria-orientation={orientation}
      aria-label={label}
      tabIndex={0}
      onKeyDown={(event) => {
        const step = event.key === less ? -16 : event.key === more ? 16 : 0;
        if (step !== 0) {
          event.preventDefault();
          onResize(Math.min(max, Math.max(min, size + step * direction)));
        }
      }}
      onPointerDown={(event) => {
        const start = along(event);
        const initial = size;
        const target = event.currentTarget;
        target.setPointerCapture(event.pointerId);
        const move = (moved: PointerEvent) =>
          onResize(Math.min(max, Math.max(min, initial + (along(moved) - start) * direction)));
        const up = () => {
          target.removeEventListener("pointermove", move);
          target.removeEventListener("pointerup", up);
        };
        target.addEventListener("pointermove", move);
        target.addEventListener("pointerup", up);
      }}
    />
  );
}
