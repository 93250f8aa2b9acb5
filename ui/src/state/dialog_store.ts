// The page's own question dialogs: a confirmation before something is lost,
// and a one-line text such as a new file name. One is open at a time; asking
// again answers the open one as cancelled.

import { Store } from "./store";

// A text question may show what the text will become (a tag's version
// shorthand resolved, say); the preview answers null when it has nothing to say.
export type Preview = (text: string) => Promise<string | null>;

export type Question =
  | { kind: "confirm"; title: string; message: string; details: string[]; action: string }
  | { kind: "text"; title: string; label: string; initial: string; action: string; preview?: Preview }
  | { kind: "choose"; title: string; label: string; options: string[]; initial: string; action: string };

interface DialogState {
  question: Question | null;
}

export const dialogStore = new Store<DialogState>({ question: null });

let answer: ((value: string | null) => void) | null = null;

function ask(question: Question): Promise<string | null> {
  answer?.(null);
  dialogStore.set({ question });
  return new Promise((resolve) => {
    answer = resolve;
  });
}

// Settles the open question: a text, "" for a confirmation, or null for cancel.
export function settleQuestion(value: string | null): void {
  const resolve = answer;
  answer = null;
  dialogStore.set({ question: null });
  resolve?.(value);
}

export async function confirmAction(
  title: string,
  message: string,
  details: string[],
  action: string,
): Promise<boolean> {
  return (await ask({ kind: "confirm", title, message, details, action })) !== null;
}

export function askText(
  title: string,
  label: string,
  initial: string,
  action: string,
  preview?: Preview,
): Promise<string | null> {
  return ask({ kind: "text", title, label, initial, action, preview });
}

// One of `options`, or null for cancel.
export function askChoice(
  title: string,
  label: string,
  options: string[],
  initial: string,
  action: string,
): Promise<string | null> {
  return ask({ kind: "choose", title, label, options, initial, action });
}
