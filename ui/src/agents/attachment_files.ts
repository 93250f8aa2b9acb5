// Turns what the user pastes, picks or drops into private attachment copies
// through the native side, after the limits are checked here.

import { attachments } from "../bridge/agents";
import { errorText } from "../bridge/invoke";
import { MAX_ATTACHMENTS, checkAttachments, imageTypeOf, pastedImageName } from "./attachment_limits";
import type { Attachment } from "./live_sessions_store";

export interface AttachResult {
  added: Attachment[];
  refused: string[];
}

export function bytesToDataUrl(bytes: Uint8Array, mimeType: string): string {
  let binary = "";
  for (let start = 0; start < bytes.length; start += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(start, start + 0x8000));
  }
  return `data:${mimeType};base64,${btoa(binary)}`;
}

// Files whose content the page holds (picked, pasted, or dropped without a path).
export async function attachFiles(alreadyAttached: number, files: readonly File[]): Promise<AttachResult> {
  const named = files.map((file, index) => ({
    file,
    name: file.name !== "" ? file.name : pastedImageName(file.type, index),
    size: file.size,
  }));
  const { accepted, refused } = checkAttachments(alreadyAttached, named);
  const added: Attachment[] = [];
  for (const { file, name } of accepted) {
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const imageType = imageTypeOf(name);
      if (imageType !== null) {
        const path = await attachments.saveClipboardImage([...bytes], imageType);
        added.push({ name, path, kind: "image", thumbnail: bytesToDataUrl(bytes, imageType) });
      } else {
        const path = await attachments.saveFile(name, [...bytes], file.type);
        added.push({ name, path, kind: "file", thumbnail: null });
      }
    } catch (reason) {
      refused.push(`${name}: ${errorText(reason)}`);
    }
  }
  return { added, refused };
}

// The local paths of a drop's file:// addresses.
export function droppedPaths(uriList: string): string[] {
  return uriList
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line.startsWith("file://"))
    .map((line) => decodeURIComponent(new URL(line).pathname));
}

// Files dropped from the desktop, stored by the native side from their paths.
export async function attachDroppedPaths(alreadyAttached: number, paths: readonly string[]): Promise<AttachResult> {
  if (alreadyAttached + paths.length > MAX_ATTACHMENTS) {
    return { added: [], refused: [`At most ${MAX_ATTACHMENTS} files can be attached to one message.`] };
  }
  try {
    const stored = await attachments.saveDropped([...paths]);
    return {
      added: stored.map((file) => ({
        name: file.name,
        path: file.path,
        kind: file.kind,
        thumbnail:
          file.kind === "image" && file.bytes !== null && file.mimeType !== null
            ? bytesToDataUrl(Uint8Array.from(file.bytes), file.mimeType)
            : null,
      })),
      refused: [],
    };
  } catch (reason) {
    return { added: [], refused: [errorText(reason)] };
  }
}
