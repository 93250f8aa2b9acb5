import { useEffect, useState } from "react";
import { attachments } from "../bridge/agents";
import { bytesToDataUrl } from "./attachment_files";

// One image a message of the transcript carried: read back from the
// attachment folder as a thumbnail, or named when it cannot be read there
// (an image attached elsewhere, or removed since).
function TranscriptImage({ path }: { path: string }) {
  const [source, setSource] = useState<string | null>(null);
  useEffect(() => {
    let current = true;
    attachments
      .readImage(path)
      .then((image) => current && setSource(bytesToDataUrl(Uint8Array.from(image.bytes), image.mimeType)))
      .catch(() => current && setSource(null));
    return () => {
      current = false;
    };
  }, [path]);
  const name = path.split("/").pop() ?? path;
  return (
    <li className="prompt__attachment" title={path}>
      {source !== null ? <img src={source} alt={name} className="prompt__thumbnail" /> : <span className="prompt__file mono">{name}</span>}
    </li>
  );
}

export function TranscriptImages({ paths }: { paths: string[] }) {
  if (paths.length === 0) return null;
  return (
    <ul className="prompt__attachments" aria-label="Images">
      {paths.map((path) => (
        <TranscriptImage key={path} path={path} />
      ))}
    </ul>
  );
}
