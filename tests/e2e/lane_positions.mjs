// Where the history list draws the commits in view, read in the page, and
// how far apart their lanes lie: shared by the graph's window test and the
// window measurement under bench/.

// The least distance the window keeps between two lanes with a place of
// their own (their dots are 8 px wide); lanes beyond the room for it join the band.
export const MIN_LANE_GAP = 6;

// The commits in view: their lane, the centre of their dot relative to the
// graph's drawing, whether the dot is drawn in the band and how far the dot
// reaches past the column's visible box (0 when inside); the widths of the drawing, the column, the subject heading
// and the list, the marker counting the lanes drawn in the band and how much
// of it its heading cuts off, and where the Author, Date and Commit headings end.
export const LANE_POSITIONS = `
  const scroller = document.querySelector('.history__scroller');
  const box = scroller.getBoundingClientRect();
  const dots = [];
  for (const row of document.querySelectorAll('.graph-row[data-commit]')) {
    const r = row.getBoundingClientRect();
    if (r.top < box.top || r.bottom > box.bottom) continue;
    const column = row.querySelector('.graph-row__graph').getBoundingClientRect();
    const drawing = row.querySelector('svg.graph-cell').getBoundingClientRect();
    const dot = row.querySelector('circle.dot').getBoundingClientRect();
    const circle = row.querySelector('circle.dot');
    dots.push({ lane: Number(circle.dataset.lane), band: circle.classList.contains('dot--band'),
                x: (dot.left + dot.right) / 2 - drawing.left, left: dot.left - drawing.left, right: dot.right - drawing.left,
                outside: Math.max(0, column.left - dot.left, dot.right - column.right),
                drawing: drawing.width, column: column.width, commit: row.dataset.commit });
  }
  const marker = document.querySelector('.history__thin');
  const cut = (() => {
    if (marker === null) return 0;
    const box = marker.getBoundingClientRect();
    const heading = document.querySelector('.history__graph').getBoundingClientRect();
    return Math.max(0, heading.left - box.left, box.right - heading.right, marker.scrollWidth - marker.clientWidth);
  })();
  const history = document.querySelector('.history').getBoundingClientRect();
  const heading = (name) => document.querySelector('.history__' + name).getBoundingClientRect().right;
  return { dots, marker: marker?.textContent ?? null, markerCut: cut,
           subject: document.querySelector('.history__subject').getBoundingClientRect().width, list: scroller.clientWidth,
           right: history.right, author: heading('author'), date: heading('date'), id: heading('id'),
           selected: document.querySelector('.graph-row.is-selected')?.dataset.commit ?? null };`;

// The lanes with a commit in view and a place of their own as [lane, x] in
// lane order, the smallest distance between neighbours (the band among them,
// when a lane with a commit is drawn there), the widths of the column and the
// drawing and what is wrong: a dot not wholly inside the column's visible
// box, one lane drawn at two places.
export function laneSpacing(view) {
  const byLane = new Map();
  const faults = [];
  let band = null;
  const banded = new Set();
  for (const dot of view.dots) {
    if (dot.outside > 0.5) faults.push(`the dot of lane ${dot.lane} lies at ${dot.x}, ${dot.outside} px outside the column`);
    if (dot.band) {
      if (band !== null && Math.abs(band - dot.x) >= 0.5) faults.push(`the band is drawn at ${band} and ${dot.x}`);
      band = dot.x;
      banded.add(dot.lane);
      continue;
    }
    const seen = byLane.get(dot.lane);
    if (seen !== undefined && Math.abs(seen - dot.x) >= 0.5) faults.push(`lane ${dot.lane} is drawn at ${seen} and ${dot.x}`);
    byLane.set(dot.lane, dot.x);
  }
  for (const lane of banded) if (byLane.has(lane)) faults.push(`lane ${lane} is drawn at ${byLane.get(lane)} and in the band`);
  const places = [...byLane.entries()].sort((a, b) => a[0] - b[0]);
  const xs = places.map(([, x]) => x);
  if (band !== null) xs.push(band);
  let closest = Infinity;
  for (let index = 1; index < xs.length; index += 1) closest = Math.min(closest, xs[index] - xs[index - 1]);
  return { places, band, closest, column: view.dots[0]?.column ?? 0, drawing: view.dots[0]?.drawing ?? 0, faults };
}
