// The one plan review open at a time: the plan is asked for, shown with the
// choices it allows, and the chosen one runs with what the user reviewed.
// When the native side refuses because the repository changed since the
// plan was made, the action is planned again and the dialog says why.

import { errorText } from "../bridge/invoke";
import { Store } from "../state/store";
import {
  asksForReviewAgain,
  preferredChoice,
  type Answer,
  type Choice,
  type Effect,
  type PlannedAction,
  type ReviewContent,
  type WayForward,
} from "./review_model";

export interface ReviewSession {
  title: string;
  status: "planning" | "ready" | "running";
  content: ReviewContent | null;
  choices: Choice<unknown>[];
  choice: number;
  // Why nothing can run, when the plan allows no choice.
  nothingToDo: string | null;
  // A failure of the plan or of the action, in Git's words.
  error: string | null;
  // Why the plan shown was made again.
  replanned: string | null;
  // The ways on that the plan or the failure leaves.
  ways: { label: string; detail: string }[];
}

export const reviewStore = new Store<{ session: ReviewSession | null }>({ session: null });

export type Finished = (answer: Answer, effect: Effect, outcome: string | null) => void;

interface Open {
  action: PlannedAction<unknown, unknown>;
  plan: unknown;
  finished: Finished;
  ways: WayForward[];
}

let open: Open | null = null;
let ticket = 0;

function update(change: Partial<ReviewSession>): void {
  const session = reviewStore.get().session;
  if (session) reviewStore.set({ session: { ...session, ...change } });
}

function offerWays(ways: WayForward[]): Pick<ReviewSession, "ways"> {
  if (open) open.ways = ways;
  return { ways: ways.map(({ label, detail }) => ({ label, detail })) };
}

async function makePlan(current: number, replanned: string | null): Promise<void> {
  if (!open) return;
  const action = open.action;
  update({ status: "planning", error: null, replanned, ...offerWays([]) });
  try {
    const plan = await action.plan();
    if (current !== ticket || !open) return;
    open.plan = plan;
    const choices = action.choices(plan);
    update({
      status: "ready",
      content: action.review(plan),
      choices,
      choice: preferredChoice(choices),
      nothingToDo: choices.length === 0 ? (action.nothingToDo?.(plan) ?? "Nothing to do.") : null,
      ...offerWays(action.waysForward?.(plan, null) ?? []),
    });
  } catch (reason) {
    if (current !== ticket) return;
    update({ status: "ready", content: null, choices: [], error: errorText(reason) });
  }
}

// Opens the review of `action`; `finished` runs with the answer once the
// user confirmed and the action succeeded.
export function reviewPlanned<P, C>(action: PlannedAction<P, C>, finished: Finished): Promise<void> {
  ticket += 1;
  open = { action: action as PlannedAction<unknown, unknown>, plan: null, finished, ways: [] };
  reviewStore.set({
    session: {
      title: action.title,
      status: "planning",
      content: null,
      choices: [],
      choice: 0,
      nothingToDo: null,
      error: null,
      replanned: null,
      ways: [],
    },
  });
  return makePlan(ticket, null);
}

// Takes the way on at `index`: reviews its action in this one's place, or
// runs its work and plans this action again.
export async function takeWay(index: number): Promise<void> {
  const way = open?.ways[index];
  if (!open || !way || reviewStore.get().session?.status !== "ready") return;
  if (typeof way.next !== "function") {
    await reviewPlanned(way.next, open.finished);
    return;
  }
  const current = ticket;
  update({ status: "planning", error: null, ...offerWays([]) });
  await way.next();
  if (current === ticket) await makePlan(current, null);
}

export function chooseOption(index: number): void {
  const session = reviewStore.get().session;
  if (session && index >= 0 && index < session.choices.length && session.status === "ready") update({ choice: index });
}

export function closeReview(): void {
  // A running action is not abandoned: its answer still refreshes the view.
  if (reviewStore.get().session?.status === "running") return;
  ticket += 1;
  open = null;
  reviewStore.set({ session: null });
}

// Blocking local changes keep the action from running.
export function canConfirm(session: ReviewSession): boolean {
  return (
    session.status === "ready" &&
    session.choices.length > 0 &&
    session.content !== null &&
    !(session.content.dirty?.blocking ?? false)
  );
}

export async function confirmReview(): Promise<void> {
  const session = reviewStore.get().session;
  if (!open || !session || !canConfirm(session)) return;
  const current = ticket;
  const { action, plan, finished } = open;
  const choice = session.choices[session.choice];
  update({ status: "running", error: null });
  try {
    const answer = await action.execute(plan, choice.value);
    finished(answer, action.effect, action.outcome?.(answer, plan) ?? null);
    if (current !== ticket) return;
    open = null;
    reviewStore.set({ session: null });
  } catch (reason) {
    if (current !== ticket) return;
    const failure = errorText(reason);
    if (asksForReviewAgain(failure)) {
      await makePlan(current, failure);
    } else {
      update({
        status: "ready",
        error: action.explainFailure?.(failure, plan) ?? failure,
        ...offerWays(action.waysForward?.(plan, failure) ?? []),
      });
    }
  }
}
