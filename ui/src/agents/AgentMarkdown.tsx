import { useMemo, type MouseEvent } from "react";
import { openExternalUrl, openLocalFile, revealLocalFile } from "../bridge/desktop";
import { openContextMenu } from "../menus/context_menu";
import { act } from "../state/app_store";
import { localFilePath, renderAgentMarkdown } from "./agent_markdown";

const linkOf = (event: MouseEvent<HTMLDivElement>) => (event.target as HTMLElement).closest("a")?.getAttribute("href") ?? null;

// A link in an agent's text opens in the browser, or a local file with the
// desktop's program for it, never in the window.
function followLink(event: MouseEvent<HTMLDivElement>) {
  if ((event.target as HTMLElement).closest("a") === null) return;
  event.preventDefault();
  const href = linkOf(event);
  if (href === null) return;
  const file = localFilePath(href);
  void act(() => (file === null ? openExternalUrl(href) : openLocalFile(file)));
}

// A local file's link also offers to show the file in its folder.
function linkMenu(event: MouseEvent<HTMLDivElement>) {
  const href = linkOf(event);
  const file = href === null ? null : localFilePath(href);
  if (file === null) return;
  event.preventDefault();
  openContextMenu(event.clientX, event.clientY, file, [
    [
      { label: "Open", run: () => void act(() => openLocalFile(file)) },
      { label: "Show in folder", run: () => void act(() => revealLocalFile(file)) },
    ],
  ]);
}

export function AgentMarkdown({ text }: { text: string }) {
  // Sanitised: see renderAgentMarkdown.
  const html = useMemo(() => renderAgentMarkdown(text), [text]);
  return <div className="agent-markdown" onClick={followLink} onContextMenu={linkMenu} dangerouslySetInnerHTML={{ __html: html }} />;
}
