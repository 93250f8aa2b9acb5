import { DOT_RADIUS, ROW_HEIGHT, rowGeometry, segmentPath, type LaneRow, type LaneScale, type Segment } from "../graph/lane_geometry";

// Groups the strokes of one row into as few paths as draw them: the straight
// lines of lanes that pass through share one path per colour, and the lanes
// drawn in the band of passing lanes share one without a colour.
function strokePaths(segments: Segment[], scale: LaneScale): { className: string; d: string }[] {
  const groups = new Map<string, string[]>();
  const paths: { className: string; d: string }[] = [];
  for (const segment of segments) {
    const thin = scale.isThin?.(segment.lane) ?? false;
    const className = thin ? "lane lane--band" : `lane lane-${segment.lane % 8}`;
    const passes = segment.from.y === 0 && segment.to.y === ROW_HEIGHT && segment.from.x === segment.to.x;
    if (!passes) {
      paths.push({ className, d: segmentPath(segment) });
      continue;
    }
    const group = groups.get(className) ?? [];
    group.push(segmentPath(segment));
    groups.set(className, group);
  }
  for (const [className, parts] of groups) paths.push({ className, d: parts.join("") });
  return paths;
}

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
  // A lane the column had no room for: its dot is drawn in the band.
  const banded = scale.isThin?.(row.lane) ?? false;
  return (
    <svg className="graph-cell" width={scale.width} height={ROW_HEIGHT} aria-hidden="true">
      {strokePaths(geometry.segments, scale).map((path, index) => (
        <path key={index} className={path.className} d={path.d} />
      ))}
      {selected && (
        <circle className="dot-ring" cx={geometry.dot.x} cy={geometry.dot.y} r={DOT_RADIUS + 3} />
      )}
      <circle
        className={`dot lane-${row.lane % 8}${merge ? " dot--merge" : ""}${selected ? " dot--selected" : ""}${banded ? " dot--band" : ""}`}
        data-lane={row.lane}
        cx={geometry.dot.x}
        cy={geometry.dot.y}
        r={selected ? DOT_RADIUS + 1 : DOT_RADIUS}
      />
    </svg>
  );
}
