import { DOT_RADIUS, ROW_HEIGHT, rowGeometry, segmentPath } from "./graph/lane_geometry";
import type { CommitSummary } from "./records";

// The graph lanes of one history row, drawn from the native lane layout.
export function GraphCell({
  row,
  previous,
  next,
  selected,
}: {
  row: CommitSummary;
  previous: CommitSummary | null;
  next: CommitSummary | null;
  selected: boolean;
}) {
  const geometry = rowGeometry(row, previous, next);
  const merge = row.parents.length > 1;
  return (
    <svg className="graph-cell" width={geometry.width} height={ROW_HEIGHT} aria-hidden="true">
      {geometry.segments.map((segment, index) => (
        <path key={index} className={`lane lane-${segment.lane % 8}`} d={segmentPath(segment)} />
      ))}
      <circle
        className={`dot lane-${row.lane % 8}${merge ? " dot--merge" : ""}${selected ? " dot--selected" : ""}`}
        cx={geometry.dot.x}
        cy={geometry.dot.y}
        r={selected ? DOT_RADIUS + 1 : DOT_RADIUS}
      />
    </svg>
  );
}
