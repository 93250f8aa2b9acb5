import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { useStore } from "../state/store";
import { closeContextMenu, contextMenuStore } from "./context_menu";

// The open context menu: ↑/↓ move, Enter runs, Escape or a click elsewhere closes.
export function ContextMenu() {
  const { menu } = useStore(contextMenuStore);
  const root = useRef<HTMLUListElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  useEffect(() => {
    if (!menu) return;
    const close = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) closeContextMenu();
    };
    window.addEventListener("mousedown", close);
    window.addEventListener("blur", closeContextMenu);
    return () => {
      window.removeEventListener("mousedown", close);
      window.removeEventListener("blur", closeContextMenu);
    };
  }, [menu]);
  // Kept inside the window.
  useLayoutEffect(() => {
    const element = root.current;
    if (!menu || !element) return;
    const left = Math.max(0, Math.min(menu.x, window.innerWidth - element.offsetWidth - 4));
    const top = Math.max(0, Math.min(menu.y, window.innerHeight - element.offsetHeight - 4));
    setPlace({ left, top });
    element.querySelector<HTMLButtonElement>("button")?.focus();
  }, [menu]);
  if (!menu) return null;
  const move = (step: number) => {
    const buttons = [...(root.current?.querySelectorAll<HTMLButtonElement>("button") ?? [])];
    const at = buttons.indexOf(document.activeElement as HTMLButtonElement);
    buttons[(at + step + buttons.length) % buttons.length]?.focus();
  };
  return (
    <ul
      ref={root}
      className="context-menu"
      role="menu"
      aria-label={menu.label}
      style={place ?? { left: menu.x, top: menu.y, visibility: "hidden" }}
      onKeyDown={(event) => {
        if (event.key === "Escape") closeContextMenu();
        else if (event.key === "ArrowDown") move(1);
        else if (event.key === "ArrowUp") move(-1);
        else return;
        event.preventDefault();
      }}
    >
      {menu.groups.map((group, groupIndex) =>
        group.map((item, index) => (
          <li key={`${groupIndex}:${item.label}`} role="none" className={index === 0 && groupIndex > 0 ? "context-menu__first" : undefined}>
            <button
              role="menuitem"
              className={item.danger ? "button--danger-text" : undefined}
              onClick={() => {
                closeContextMenu();
                item.run();
              }}
            >
              <span>{item.label}</span>
              {item.shortcut && <kbd className="context-menu__shortcut">{item.shortcut}</kbd>}
            </button>
          </li>
        )),
      )}
    </ul>
  );
}
