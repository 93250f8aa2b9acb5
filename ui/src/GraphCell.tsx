import { DOT_RADIUS, ROW_HEIGHT, rowGeometry, segmentPath, type LaneRow, type LaneScale } from "./graph/lane_geometry";

// The graph lanes of one history row, drawn from the native lane layout.
// The selected commit's dot carries a ring.
export function GraphCell({
  row,
  previous,
  next,
  selected,
  scale,
}: {
  row: LaneRow;
  previous: LaneRow | null;
  next: LaneRow | null;
  selected: boolean;
  scale: LaneScale;
}) {
  const geometry = rowGeometry(row, previous, next, scale);
  const merge = row.parents.length > 1;
  return (
    <svg className="graph-cell" width={scale.width} height={ROW_HEIGHT} aria-hidden="true">
      {geometry.segments.map((segment, index) => (
        <path key={index} className={`lane lane-${segment.lane % 8}`} d={segmentPath(segment)} />
      ))}
      {selected && (
        <circle className="dot-ring" cx={geometry.dot.x} cy={geometry.dot.y} r={DOT_RADIUS + 3} />
      )}
      <circle
        className={`dot lane-${row.lane % 8}${merge ? " dot--merge" : ""}${selected ? " dot--selected" : ""}`}
        data-lane={row.lane}
        cx={geometry.dot.x}
        cy={geometry.dot.y}
        r={selected ? DOT_RADIUS + 1 : DOT_RADIUS}
      />
    </svg>
  );
}
