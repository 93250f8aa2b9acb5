// The one context menu open at a time, at the place it was asked for.

import type { KeyboardEvent as ReactKeyboardEvent, MouseEvent as ReactMouseEvent } from "react";
import { Store } from "../state/store";

export interface ContextMenuItem {
  label: string;
  run: () => void;
  danger?: boolean;
  // A key the user can press instead, shown beside the label.
  shortcut?: string;
}

// Items in groups; the menu draws a line between groups.
export type ContextMenuGroups = ContextMenuItem[][];

export interface ContextMenuState {
  menu: { x: number; y: number; label: string; groups: ContextMenuGroups } | null;
}

export const contextMenuStore = new Store<ContextMenuState>({ menu: null });

export function openContextMenu(x: number, y: number, label: string, groups: ContextMenuGroups): void {
  const nonEmpty = groups.filter((group) => group.length > 0);
  if (nonEmpty.length === 0) return;
  contextMenuStore.set({ menu: { x, y, label, groups: nonEmpty } });
}

export const closeContextMenu = () => contextMenuStore.set({ menu: null });

// The handlers that open a row's menu: a right-click at the pointer, the
// menu key or Shift+F10 just below the row.
export function menuOpeners(open: (x: number, y: number) => void) {
  return {
    onContextMenu: (event: ReactMouseEvent) => {
      event.preventDefault();
      open(event.clientX, event.clientY);
    },
    onKeyDown: (event: ReactKeyboardEvent<HTMLElement>) => {
      if (event.key === "ContextMenu" || (event.shiftKey && event.key === "F10")) {
        event.preventDefault();
        const box = event.currentTarget.getBoundingClientRect();
        open(box.left + 16, box.bottom);
      }
    },
  };
}
