import type { HostingPrComparison } from "../bridge/hosting";
import { comparisonWords } from "./pr_comparisons";

// How far an open pull request lags behind its target and how many of its
// review comments are unresolved; nothing for what is not known.
export function ComparisonFacts({ comparison, target }: { comparison: HostingPrComparison | undefined; target: string }) {
  const words = comparisonWords(comparison);
  return (
    <>
      {words.behind !== null && (
        <span
          className="badge hosting-state hosting-state--pending"
          data-behind={comparison?.behindBy}
          title={`${target} has ${comparison?.behindBy === 1 ? "a commit" : `${comparison?.behindBy} commits`} this pull request lacks`}
        >
          {words.behind}
        </span>
      )}
      {words.unresolved !== null && (
        <span className="muted" data-unresolved={comparison?.unresolvedCommentCount}>
          {words.unresolved}
        </span>
      )}
    </>
  );
}
