import { useMemo, type MouseEvent } from "react";
import { openExternalUrl } from "../bridge";
import { act } from "../state/app_store";
import { renderAgentMarkdown } from "./agent_markdown";

// A link in an agent's text opens in the browser, never in the window.
function followLink(event: MouseEvent<HTMLDivElement>) {
  const link = (event.target as HTMLElement).closest("a");
  if (link === null) return;
  event.preventDefault();
  const href = link.getAttribute("href");
  if (href !== null) void act(() => openExternalUrl(href));
}

export function AgentMarkdown({ text }: { text: string }) {
  // Sanitised: see renderAgentMarkdown.
  const html = useMemo(() => renderAgentMarkdown(text), [text]);
  return <div className="agent-markdown" onClick={followLink} dangerouslySetInnerHTML={{ __html: html }} />;
}
