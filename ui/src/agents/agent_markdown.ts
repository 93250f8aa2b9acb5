// An agent's Markdown as safe HTML: HTML written into the text is shown as
// text, and what the Markdown produces passes a sanitiser that keeps only
// plain formatting (no images, forms, styles or scripts; links only to web
// and mail addresses and to local files).

import DOMPurify from "dompurify";
import { Marked } from "marked";

const escapeHtml = (text: string) =>
  text.replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;").replaceAll('"', "&quot;");

const markdown = new Marked({
  gfm: true,
  async: false,
  renderer: {
    html: ({ text }) => escapeHtml(text),
  },
});

// Web and mail addresses, and local files by absolute or home-relative path
// (never "//host", which a browser reads as a web address).
const SAFE_LINK = /^(https?:|mailto:|\/(?!\/)|~\/)/i;

// The local file a kept link names, or null for a web or mail address.
export const localFilePath = (href: string): string | null => (/^(\/(?!\/)|~\/)/.test(href) ? href : null);

let hooked = false;

function sanitizer() {
  if (!hooked) {
    DOMPurify.addHook("afterSanitizeAttributes", (node) => {
      if (node.tagName !== "A") return;
      const href = node.getAttribute("href") ?? "";
      if (!SAFE_LINK.test(href)) node.removeAttribute("href");
      node.setAttribute("rel", "noreferrer");
    });
    hooked = true;
  }
  return DOMPurify;
}

export function renderAgentMarkdown(text: string): string {
  const html = markdown.parse(text) as string;
  return sanitizer().sanitize(html, {
    FORBID_TAGS: ["img", "svg", "math", "style", "form", "input", "button", "textarea", "select", "iframe", "video", "audio"],
    FORBID_ATTR: ["style", "class", "id", "target"],
  });
}
