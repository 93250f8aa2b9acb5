// The terminal renderer writes its sizes and colours into <style> elements
// of its own. The page's security policy admits no inline style, so those
// elements stay inert; their text is carried over into constructed style
// sheets, which the policy does not restrict, and kept in step with them.

export function mirrorInlineStyles(root: HTMLElement): () => void {
  const sheets = new Map<HTMLStyleElement, CSSStyleSheet>();

  const adopt = (element: HTMLStyleElement) => {
    let sheet = sheets.get(element);
    if (sheet === undefined) {
      sheet = new CSSStyleSheet();
      sheets.set(element, sheet);
      document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
    }
    try {
      sheet.replaceSync(element.textContent ?? "");
    } catch (failure) {
      console.error("terminal style sheet not applied", failure);
    }
  };

  const drop = (element: HTMLStyleElement) => {
    const sheet = sheets.get(element);
    if (sheet === undefined) return;
    sheets.delete(element);
    document.adoptedStyleSheets = document.adoptedStyleSheets.filter((item) => item !== sheet);
  };

  const sync = () => {
    const present = new Set(root.querySelectorAll("style"));
    for (const element of [...sheets.keys()]) if (!present.has(element)) drop(element);
    for (const element of present) adopt(element);
  };

  const observer = new MutationObserver(sync);
  observer.observe(root, { subtree: true, childList: true, characterData: true });
  sync();
  return () => {
    observer.disconnect();
    for (const element of [...sheets.keys()]) drop(element);
  };
}
