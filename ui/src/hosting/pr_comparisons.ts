// How far open pull requests lag behind their target branches and how many
// of their review comments are unresolved: asked for 25 pull requests at a
// time, the most GitHub is asked for in one query.

import { errorText } from "../bridge/invoke";
import type { HostingPrComparison, HostingPrComparisonRequest } from "../bridge/hosting";

export const COMPARISON_BATCH = 25;

export const comparisonKey = (row: { repository: string; number: number }) => `${row.repository.toLowerCase()}#${row.number}`;

export type Compare = (requests: HostingPrComparisonRequest[]) => Promise<HostingPrComparison[]>;

export function comparisonBatches(requests: HostingPrComparisonRequest[]): HostingPrComparisonRequest[][] {
  const batches: HostingPrComparisonRequest[][] = [];
  for (let at = 0; at < requests.length; at += COMPARISON_BATCH) batches.push(requests.slice(at, at + COMPARISON_BATCH));
  return batches;
}

// Asks for `requests` batch by batch, handing each batch's rows, by key, to
// `deliver` while `isCurrent` holds. Answers the first failure's text, or
// null; after a failure no further batch is asked for.
export async function compareInBatches(
  requests: HostingPrComparisonRequest[],
  compare: Compare,
  isCurrent: () => boolean,
  deliver: (rows: Record<string, HostingPrComparison>) => void,
): Promise<string | null> {
  for (const batch of comparisonBatches(requests)) {
    try {
      const answer = await compare(batch);
      if (!isCurrent()) return null;
      // Row i answers request i: the key is the request's, whatever the row says.
      deliver(Object.fromEntries(batch.map((request, at) => [comparisonKey(request), answer[at]] as const).filter(([, row]) => row !== undefined)));
    } catch (reason) {
      return isCurrent() ? errorText(reason) : null;
    }
  }
  return null;
}

// The words a list row shows for its comparison: nothing for what is not
// known or is nothing to act on.
export function comparisonWords(comparison: HostingPrComparison | undefined): { behind: string | null; unresolved: string | null } {
  const behind = comparison?.behindBy ?? null;
  const unresolved = comparison?.unresolvedCommentCount ?? null;
  return {
    behind: behind !== null && behind > 0 ? `behind by ${behind}` : null,
    unresolved: unresolved !== null && unresolved > 0 ? `${unresolved} unresolved comment${unresolved === 1 ? "" : "s"}` : null,
  };
}
