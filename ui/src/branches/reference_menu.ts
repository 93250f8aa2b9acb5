// The context menu of a reference in the sidebar (and of a label in the
// graph): what can be done with a local branch, a remote branch or a tag.

import type { RepositoryReference, RepositorySummary } from "../records";
import type { ContextMenuGroups } from "../menus/context_menu";
import type { RepositoryView } from "../state/repository_view";
import * as flows from "./branch_flows";

export function referenceMenu(
  view: RepositoryView,
  reference: RepositoryReference,
  summary: RepositorySummary,
  localBranches: string[],
): ContextMenuGroups {
  const target = reference.peeledTarget ?? reference.target;
  if (reference.kind === "tag") return tagMenu(view, reference, summary, target);
  if (reference.kind === "remote") return remoteBranchMenu(view, reference, summary, target);
  const name = reference.displayName;
  const current = flows.currentBranch(summary) === name;
  const head = flows.headLabel(summary);
  return [
    current
      ? []
      : [
          { label: `Check out ${name}`, run: () => void flows.checkoutReference(view, reference, summary) },
          { label: `Merge ${name} into ${head}…`, run: () => void flows.mergeIntoCurrent(view, name, name, summary, true) },
          { label: `Rebase ${head} onto ${name}…`, run: () => void flows.rebaseCurrentOnto(view, name, summary) },
          { label: `Rebase ${name} onto…`, run: () => void flows.rebaseBranchOnto(view, reference, summary, localBranches) },
        ],
    current
      ? [{ label: `Merge ${name} into another branch…`, run: () => void flows.mergeIntoOther(view, name, summary, localBranches) }]
      : flows.currentBranch(summary) !== null
        ? [{ label: `Merge ${head} into ${name}…`, run: () => void flows.mergeCurrentInto(view, name, summary) }]
        : [],
    [
      { label: current ? "Pull" : `Pull into ${name}`, run: () => void flows.pullIntoBranch(view, reference, summary) },
      { label: "Push", run: () => void flows.pushBranch(view, reference, summary) },
      { label: "Force push with lease…", danger: true, run: () => void flows.forcePushBranch(view, reference, summary) },
      { label: "Push stack…", run: () => void flows.pushStack(view, reference, summary) },
    ],
    [
      { label: "Create branch here…", run: () => void flows.createBranchAt(view, name) },
      { label: "Create tag here…", run: () => void flows.createTagAt(view, target) },
      { label: "Rename…", run: () => void flows.renameBranch(view, reference) },
      ...(current ? [] : [{ label: "Reset branch to…", run: () => void flows.resetBranchTo(view, reference) }]),
    ],
    [
      { label: "Set upstream…", run: () => void flows.setUpstream(view, reference) },
      ...(reference.upstream === null
        ? []
        : [
            { label: "Unset upstream", run: () => void flows.unsetUpstream(view, reference) },
            { label: `Reset to ${reference.upstream}…`, danger: true, run: () => void flows.resetToUpstream(view, reference) },
          ]),
    ],
    current ? [] : [{ label: `Delete ${name}…`, danger: true, run: () => void flows.deleteBranch(view, name) }],
  ];
}

function remoteBranchMenu(
  view: RepositoryView,
  reference: RepositoryReference,
  summary: RepositorySummary,
  target: string,
): ContextMenuGroups {
  const name = reference.displayName;
  const parts = flows.remotePart(reference, summary);
  const head = flows.headLabel(summary);
  return [
    [
      { label: `Check out ${name}`, run: () => void flows.checkoutReference(view, reference, summary) },
      { label: `Merge ${name} into ${head}…`, run: () => void flows.mergeIntoCurrent(view, name, name, summary, false) },
      { label: `Rebase ${head} onto ${name}…`, run: () => void flows.rebaseCurrentOnto(view, name, summary) },
    ],
    [
      { label: "Create branch here…", run: () => void flows.createBranchAt(view, name, parts?.branch ?? "") },
      { label: "Create tag here…", run: () => void flows.createTagAt(view, target) },
    ],
    parts === null
      ? []
      : [
          {
            label: `Delete ${parts.branch} on ${parts.remote}…`,
            danger: true,
            run: () => void flows.deleteRemoteBranch(view, parts.remote, parts.branch),
          },
        ],
  ];
}

function tagMenu(view: RepositoryView, reference: RepositoryReference, summary: RepositorySummary, target: string): ContextMenuGroups {
  const name = reference.displayName;
  const head = flows.headLabel(summary);
  return [
    [
      { label: `Check out ${name} (detached)`, run: () => void flows.checkoutCommit(view, target) },
      { label: `Merge ${name} into ${head}…`, run: () => void flows.mergeIntoCurrent(view, name, name, summary, false) },
      { label: "Create branch here…", run: () => void flows.createBranchAt(view, name) },
    ],
    [
      { label: "Push tag", run: () => void flows.pushTag(view, name, summary) },
      { label: "Push tags of the last hour", run: () => void flows.pushRecentTags(view, summary) },
      { label: "Push all tags on this commit…", run: () => void flows.pushTagsOnCommit(view, target, summary) },
    ],
    [
      { label: "Rename…", run: () => void flows.renameTag(view, reference) },
      { label: `Delete ${name}…`, danger: true, run: () => void flows.deleteTag(view, name) },
      { label: `Delete ${name} on a remote…`, danger: true, run: () => void flows.deleteRemoteTag(view, name, summary) },
    ],
  ];
}
