// How many of a row's reference labels the subject cell shows whole: as many
// as fit beside the subject's first characters, the rest collapsed into one
// "+N" pill. Widths are estimated from the names (the labels' small font),
// so that a row is laid out without measuring it.

// Room the subject's text keeps at least: about 20 characters.
export const SUBJECT_TEXT_ROOM = 150;
// The widest a label is drawn (longer names are cut with an ellipsis).
export const LABEL_MAX_WIDTH = 180;
// Gap between the pills.
export const LABEL_GAP = 4;
// The "+N" pill.
export const MORE_WIDTH = 30;

const CHARACTER_WIDTH = 6.5;
const LABEL_CHROME = 12;

export const labelWidth = (name: string) => Math.min(LABEL_MAX_WIDTH, LABEL_CHROME + CHARACTER_WIDTH * name.length);

// The number of labels, in order, that fit `room` pixels, leaving room for a
// "+N" pill when some do not.
export function fittingLabels(names: readonly string[], room: number, width = labelWidth): number {
  const widths = names.map((name) => width(name) + LABEL_GAP);
  if (widths.reduce((sum, each) => sum + each, 0) <= room) return names.length;
  let used = MORE_WIDTH + LABEL_GAP;
  let count = 0;
  while (count < names.length && used + widths[count] <= room) {
    used += widths[count];
    count += 1;
  }
  return count;
}
