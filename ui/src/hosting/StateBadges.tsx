// The coloured words of a pull request's state, its checks and its reviewers'
// verdicts, shown alike in the inbox and in a pull request's details.

import { stateTone, stateWord } from "./pull_request_text";

export function StateBadge({ state, prefix }: { state: string; prefix?: string }) {
  return (
    <span className={`badge hosting-state hosting-state--${stateTone(state)}`}>
      {prefix}
      {stateWord(state)}
    </span>
  );
}

export function ReviewerChip({ name, verdict }: { name: string; verdict: string }) {
  return (
    <span className={`hosting-chip hosting-state--${stateTone(verdict)}`} title={`${name}: ${stateWord(verdict)}`}>
      {name}
    </span>
  );
}
