// What may be attached to an agent's prompt, checked before any file is sent
// to the native side (which checks the same again): at most 20 files to one
// message, each of 1 byte to 10 MB, of the accepted types.

export const MAX_ATTACHMENTS = 20;
export const MAX_ATTACHMENT_BYTES = 10 * 1024 * 1024;

export const IMAGE_TYPES: Readonly<Record<string, string>> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
};

export const ACCEPTED_EXTENSIONS: readonly string[] = [
  ...Object.keys(IMAGE_TYPES),
  "csv", "go", "html", "java", "json", "jsonl", "log", "md", "ndf", "ndjson", "pdf", "py", "rs",
  "sh", "sql", "toml", "ts", "tsx", "txt", "xml", "yaml", "yml",
];

// The text after the last "." of a name, lower-cased; null without one, or
// for a name whose only "." leads it (".env").
export function extensionOf(name: string): string | null {
  const dot = name.lastIndexOf(".");
  if (dot <= 0) return null;
  return name.slice(dot + 1).toLowerCase();
}

export const imageTypeOf = (name: string): string | null => IMAGE_TYPES[extensionOf(name) ?? ""] ?? null;

export interface AttachmentCandidate {
  name: string;
  size: number;
}

export interface AttachmentCheck<T extends AttachmentCandidate> {
  accepted: T[];
  // One sentence per refused file, naming it.
  refused: string[];
}

// Splits `candidates` into those that may join the `alreadyAttached` ones and
// those refused, with the reason.
export function checkAttachments<T extends AttachmentCandidate>(
  alreadyAttached: number,
  candidates: readonly T[],
): AttachmentCheck<T> {
  const accepted: T[] = [];
  const refused: string[] = [];
  for (const candidate of candidates) {
    const extension = extensionOf(candidate.name);
    if (extension === null || !ACCEPTED_EXTENSIONS.includes(extension)) {
      refused.push(`${candidate.name}: this file type cannot be attached.`);
    } else if (candidate.size < 1 || candidate.size > MAX_ATTACHMENT_BYTES) {
      refused.push(`${candidate.name}: attached files must be between 1 byte and 10 MB.`);
    } else if (alreadyAttached + accepted.length >= MAX_ATTACHMENTS) {
      refused.push(`${candidate.name}: at most ${MAX_ATTACHMENTS} files can be attached to one message.`);
    } else {
      accepted.push(candidate);
    }
  }
  return { accepted, refused };
}

// A name for a pasted image that has none, with its type's extension.
export function pastedImageName(mimeType: string, index: number): string {
  const extension = Object.entries(IMAGE_TYPES).find(([, type]) => type === mimeType)?.[0] ?? "png";
  return `pasted-image-${index + 1}.${extension}`;
}
