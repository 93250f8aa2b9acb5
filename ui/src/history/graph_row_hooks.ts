import type { MouseEvent, ReactNode } from "react";

// What the history graph's rows get from the history actions: labels drawn
// beside a row's subject (its stashes), class names (the selected run, a
// drag under way) and the mouse handlers of the menu and the drag.
export interface RowHandlers {
  onContextMenu(index: number, id: string, event: MouseEvent): void;
  onMouseDown(index: number, id: string, event: MouseEvent): void;
}

// A label of the history actions' own beside a row's subject: it takes its
// turn with the row's reference labels and gives way into their "+N" pill.
export interface RowLabel {
  // The text the label shows, which its width is estimated from.
  name: string;
  // What the "+N" pill says of it once it gave way.
  title: string;
  element: ReactNode;
}

export interface RowHooks {
  extra: ReadonlyMap<string, readonly RowLabel[]>;
  marks: ReadonlyMap<string, string>;
  // The same object as long as the view is: rows need not draw again for it.
  handlers: RowHandlers;
  // Shown over the graph while a commit is dragged: where it would go.
  overlay: ReactNode;
}
