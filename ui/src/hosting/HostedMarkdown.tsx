import { useMemo, type MouseEvent } from "react";
import { openExternalUrl } from "../bridge/desktop";
import { act } from "../state/app_store";
import { renderHostedMarkdown } from "../agents/agent_markdown";

// A link in text from the hosting service opens in the browser; only web and
// mail links are kept (see renderHostedMarkdown), so nothing else can open.
function followLink(event: MouseEvent<HTMLDivElement>) {
  const link = (event.target as HTMLElement).closest("a");
  if (link === null) return;
  event.preventDefault();
  const href = link.getAttribute("href");
  if (href !== null) void act(() => openExternalUrl(href));
}

export function HostedMarkdown({ text }: { text: string }) {
  // Sanitised: see renderHostedMarkdown.
  const html = useMemo(() => renderHostedMarkdown(text), [text]);
  return <div className="agent-markdown" onClick={followLink} dangerouslySetInnerHTML={{ __html: html }} />;
}
