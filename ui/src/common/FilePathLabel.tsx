// A changed file's path in a list row. The row's box runs right to left so
// that a long path loses its start (behind the ellipsis) and keeps its file
// name; the path itself is an isolated left-to-right run, so the characters
// that carry no direction of their own (a leading ".", "(", "-", a trailing
// ")") stay where they are written instead of moving to the other end.

export function FilePathLabel({ path, oldPath }: { path: string; oldPath: string | null }) {
  return (
    <span className="file-row__path" title={oldPath ? `${oldPath} → ${path}` : path}>
      <bdi dir="ltr">
        {oldPath !== null && <span className="muted">{oldPath} → </span>}
        {path}
      </bdi>
    </span>
  );
}
