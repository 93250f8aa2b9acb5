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

// A vertical drag handle between two panes. `direction` 1 grows the pane
// before it as the pointer moves right, -1 the pane after it.
export function Resizer({
  size,
  onResize,
  direction,
  min,
  max,
  label,
}: {
  size: number;
  onResize: (size: number) => void;
  direction: 1 | -1;
  min: number;
  max: number;
  label: string;
}) {
  return (
    <div
      className="resizer"
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      tabIndex={0}
      onKeyDown={(event) => {
        const step = event.key === "ArrowLeft" ? -16 : event.key === "ArrowRight" ? 16 : 0;
        if (step !== 0) onResize(Math.min(max, Math.max(min, size + step * direction)));
      }}
      onPointerDown={(event) => {
        const start = event.clientX;
        const initial = size;
        const target = event.currentTarget;
        target.setPointerCapture(event.pointerId);
        const move = (moved: PointerEvent) =>
          onResize(Math.min(max, Math.max(min, initial + (moved.clientX - start) * direction)));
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
