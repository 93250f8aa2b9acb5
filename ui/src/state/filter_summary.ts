// What the reference filter shows beside its box: one chip per accepted term,
// each diagnostic with the term it names, and how many references matched.

import type { ReferenceFilterTerm, ReferenceQueryResponse } from "../records";

export interface FilterChip {
  text: string;
  title: string;
  tone: "include" | "exclude" | "focus" | "location";
}

export interface FilterSummary {
  chips: FilterChip[];
  diagnostics: { token: string; message: string }[];
  count: string | null;
  // The answer shown belongs to an older filter text than the one typed.
  pending: boolean;
}

const SELECTED: Record<string, string> = {
  branch: "local and remote branches",
  remote: "remote branches",
  tag: "tags",
};

export function describeTerm(term: ReferenceFilterTerm): string {
  if (term.location !== undefined) {
    const where =
      term.location === "local"
        ? "only on this machine"
        : term.location === "remote" || term.location === "remotes"
          ? "on a remote"
          : `on the remote ${term.location}`;
    return `${term.negated ? "Hides" : "Keeps"} references ${where}`;
  }
  const scope = term.selector ? SELECTED[term.selector] : "all references";
  const match =
    term.pattern === "*" || term.pattern === ".*"
      ? "every name"
      : term.mode === "regex"
        ? `names matching /${term.pattern}/`
        : `names containing “${term.pattern}”`;
  if (term.focused) return `History from ${scope} with ${match}`;
  return `${term.negated ? "Hides" : "Shows"} ${scope} with ${match}`;
}

function tone(term: ReferenceFilterTerm): FilterChip["tone"] {
  if (term.focused) return "focus";
  if (term.location !== undefined) return "location";
  return term.negated ? "exclude" : "include";
}

export function filterSummary(
  response: ReferenceQueryResponse | null,
  typed: string,
): FilterSummary {
  if (response === null) return { chips: [], diagnostics: [], count: null, pending: typed !== "" };
  return {
    chips: response.parsedTerms.map((term) => ({
      text: term.raw,
      title: describeTerm(term),
      tone: tone(term),
    })),
    diagnostics: response.diagnostics.map(({ token, message }) => ({ token, message })),
    count:
      response.parsedTerms.length + response.diagnostics.length === 0
        ? null
        : `${response.matchedReferences} of ${response.totalReferences} references`,
    pending: response.query !== typed,
  };
}
