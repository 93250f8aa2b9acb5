import { expect, it } from "vitest";
import { cleanFilterNote } from "./clean_filter_note";

it.each([
  { paths: [], note: null },
  { paths: ["a.dat"], names: "a.dat." },
  { paths: ["a", "b", "c"], names: "a, b, c." },
  { paths: ["a", "b", "c", "d", "e"], names: "a, b, c and 2 more." },
])("names the files compared without the clean filter ($paths)", ({ paths, note, names }) => {
  const text = cleanFilterNote(paths);
  if (note === null) expect(text).toBeNull();
  else expect(text).toContain(`automatic reads do not run: ${names} `);
});
