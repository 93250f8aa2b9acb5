import { useEffect, useRef, type RefObject } from "react";

// The graph column's sideways scroll bar, under its heading, shown while the
// lanes are drawn wider than the column. It moves every row's drawing at once
// through the `--graph-scroll` property of `target`, so no row is drawn
// again; a sideways wheel (or Shift and the wheel) over the lanes moves it too.
// A `focus` (the x of the selected commit's dot) outside the part shown is
// brought into the middle of it.
export function GraphScrollbar({
  drawn,
  column,
  focus,
  target,
}: {
  drawn: number;
  column: number;
  focus: number | null;
  target: RefObject<HTMLElement | null>;
}) {
  const bar = useRef<HTMLDivElement>(null);
  const scrolls = drawn > column;

  useEffect(() => {
    const element = target.current;
    if (!element) return;
    const offset = scrolls ? Math.min(bar.current?.scrollLeft ?? 0, drawn - column) : 0;
    element.style.setProperty("--graph-scroll", `${offset}px`);
  }, [scrolls, drawn, column, target]);

  useEffect(() => {
    const element = bar.current;
    if (!element || focus === null) return;
    const margin = 8;
    if (focus < element.scrollLeft + margin || focus > element.scrollLeft + column - margin) {
      element.scrollLeft = Math.max(0, Math.min(drawn - column, focus - column / 2));
      target.current?.style.setProperty("--graph-scroll", `${element.scrollLeft}px`);
    }
  }, [focus, drawn, column, target]);

  useEffect(() => {
    const element = target.current;
    if (!element || !scrolls) return;
    const onWheel = (event: WheelEvent) => {
      if (!(event.target instanceof Element) || !event.target.closest(".graph-row__graph")) return;
      const sideways = event.deltaX !== 0 ? event.deltaX : event.shiftKey ? event.deltaY : 0;
      if (sideways === 0 || !bar.current) return;
      event.preventDefault();
      bar.current.scrollLeft += sideways;
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [scrolls, target]);

  if (!scrolls) return null;
  return (
    <div
      ref={bar}
      className="history__graph-scroll"
      style={{ width: column }}
      aria-label="Scroll the graph sideways"
      onScroll={(event) => target.current?.style.setProperty("--graph-scroll", `${event.currentTarget.scrollLeft}px`)}
    >
      <div style={{ width: drawn, height: 1 }} />
    </div>
  );
}
