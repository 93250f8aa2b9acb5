// The page's own question dialogs: a confirmation before something is lost,
// and a one-line text such as a new file name. One is open at a time; asking
// again answers the open one as cancelled.

import { Store } from "./store";

// A text question may show what the text will become (a tag's version
// shorthand resolved, say); the preview answers null when it has nothing to say.
export type Preview = (text: string) => Promise<string | null>;

export type Question =
  | { kind: "confirm"; title: string; message: string; details: string[]; action: string }
  | { kind: "text"; title: string; label: string; initial: string; action: string; preview?: Preview; otherAction?: string }
  | { kind: "choose"; title: string; label: string; options: string[]; initial: string; action: string };

interface DialogState {
  question: Question | null;
}

export const dialogStore = new Store<DialogState>({ question: null });

// A settled question: the text ("" for a confirmation) and the button taken.
interface Settled {
  value: string;
  action: string;
}

let answer: ((settled: Settled | null) => void) | null = null;

function askFor(question: Question): Promise<Settled | null> {
  answer?.(null);
  dialogStore.set({ question });
  return new Promise((resolve) => {
    answer = resolve;
  });
}

const ask = async (question: Question) => (await askFor(question))?.value ?? null;

// Settles the open question: a text, "" for a confirmation, or null for cancel;
// `action` names the button taken when the question offers two.
export function settleQuestion(value: string | null, action?: string): void {
  const resolve = answer;
  const question = dialogStore.get().question;
  answer = null;
  dialogStore.set({ question: null });
  resolve?.(value === null || question === null ? null : { value, action: action ?? question.action });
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

// A text and which of two actions was taken (`action` is the default one), or
// null for cancel.
export function askTextFor(
  title: string,
  label: string,
  initial: string,
  action: string,
  otherAction: string,
): Promise<Settled | null> {
  return askFor({ kind: "text", title, label, initial, action, otherAction });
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
