// Markdown as safe HTML: HTML written into the text is shown as text, and what
// the Markdown produces passes a sanitiser that keeps only plain formatting
// (no images, forms, styles or scripts).
//
// Which links stay depends on where the text comes from. An agent's text keeps
// links to web and mail addresses and to local files; a local file's link
// whose text is not exactly its path, and a web link whose text reads as
// another address, show their real target beside them. Text from a
// hosting service (pull-request bodies, comments) keeps web and mail links
// only; every other link is shown as its text.

import DOMPurify from "dompurify";
import { Marked, type Tokens } from "marked";

const escapeHtml = (text: string) =>
  text.replaceAll("&", "&amp;").replaceAll("<", "&lt;").replaceAll(">", "&gt;").replaceAll('"', "&quot;");

const WEB_LINK = /^(https?:|mailto:)/i;
// Local files by absolute or home-relative path (never "//host", which a
// browser reads as a web address).
const LOCAL_FILE = /^(\/(?!\/)|~\/)/;

// The local file a kept link names, or null for a web or mail address.
export const localFilePath = (href: string): string | null => (LOCAL_FILE.test(href) ? href : null);

// Link text that cannot read as an address: plain ASCII words, digits and
// the punctuation of a sentence. Everything an address is read from (".",
// ":", "/", "@", a backslash) is missing, and so is every other script, whose
// letters and blanks include look-alikes of those ("\u0261", "\ua4f8", "\u2800").
const PLAIN_WORDS = /^[A-Za-z0-9 !"#$%&'()*+,\-;<=>?[\]^_`{|}~]*$/;

// A link's text as the reader sees it: its formatting (emphasis, code spans)
// and entities rendered.
const ENTITY = /&(?:#(\d+)|#x([0-9a-f]+)|(amp|lt|gt|quot|apos));/gi;
const NAMED: Record<string, string> = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'" };

const decodeEntity = (_: string, decimal?: string, hex?: string, name?: string) => {
  if (name !== undefined) return NAMED[name.toLowerCase()];
  const point = decimal !== undefined ? Number(decimal) : parseInt(hex ?? "", 16);
  return point <= 0x10ffff ? String.fromCodePoint(point) : "";
};

// The characters of a link's text, its formatting and entities rendered.
const writtenText = (html: string) => html.replace(/<[^>]*>/g, "").replace(ENTITY, decodeEntity);

const sameAddress = (text: string, href: string) => {
  const bare = (value: string) => value.trim().replace(/^<|>$/g, "").replace(/^mailto:/i, "").replace(/\/$/, "");
  return bare(text) === bare(href);
};

// Whether a link's text may hide where it leads. A link shows its target
// unless its text is that target, or, for a web or mail link, plain words: no
// reading of the text (words before an address, brackets, quotes, look-alike
// letters, blank characters) can tell a file to be opened, or one page, from
// the page it claims to be.
const hidesTarget = (inner: string, href: string) => {
  const text = writtenText(inner);
  if (localFilePath(href) !== null) return text !== href;
  return !PLAIN_WORDS.test(text) && !sameAddress(text, href);
};

type LinkRule = { keeps: (href: string) => boolean; showsTarget: boolean };

const AGENT_LINKS: LinkRule = { keeps: (href) => WEB_LINK.test(href) || LOCAL_FILE.test(href), showsTarget: true };
const HOSTED_LINKS: LinkRule = { keeps: (href) => WEB_LINK.test(href), showsTarget: false };

function markdownFor(rule: LinkRule) {
  return new Marked({
    gfm: true,
    async: false,
    renderer: {
      html: ({ text }) => escapeHtml(text),
      link(this: { parser: { parseInline: (tokens: Tokens.Link["tokens"]) => string } }, token: Tokens.Link) {
        const inner = this.parser.parseInline(token.tokens);
        if (!rule.keeps(token.href)) return inner;
        const link = `<a href="${escapeHtml(token.href)}">${inner}</a>`;
        if (rule.showsTarget && hidesTarget(inner, token.href)) {
          return `${link} <small>(${escapeHtml(token.href)})</small>`;
        }
        return link;
      },
    },
  });
}

const agentMarkdown = markdownFor(AGENT_LINKS);
const hostedMarkdown = markdownFor(HOSTED_LINKS);

// The rule of the render in progress (sanitising is synchronous).
let activeRule: LinkRule = AGENT_LINKS;
let hooked = false;

function sanitizer() {
  if (!hooked) {
    DOMPurify.addHook("afterSanitizeAttributes", (node) => {
      if (node.tagName !== "A") return;
      const href = node.getAttribute("href") ?? "";
      if (!activeRule.keeps(href)) node.removeAttribute("href");
      node.setAttribute("rel", "noreferrer");
    });
    hooked = true;
  }
  return DOMPurify;
}

function render(text: string, markdown: Marked, rule: LinkRule): string {
  const html = markdown.parse(text) as string;
  activeRule = rule;
  return sanitizer().sanitize(html, {
    FORBID_TAGS: ["img", "svg", "math", "style", "form", "input", "button", "textarea", "select", "iframe", "video", "audio"],
    FORBID_ATTR: ["style", "class", "id", "target"],
  });
}

export const renderAgentMarkdown = (text: string): string => render(text, agentMarkdown, AGENT_LINKS);

export const renderHostedMarkdown = (text: string): string => render(text, hostedMarkdown, HOSTED_LINKS);
