// The branch and tag actions the sidebar and the graph offer: each asks
// what it needs, runs through the repository's queue and refreshes the view.

import { branchCommands, tagCommands } from "../bridge/branches";
import { errorText } from "../bridge/invoke";
import { remoteCommands } from "../bridge/remotes";
import type { RepositoryReference, RepositorySummary } from "../records";
import { applyAnswer, review, runAction } from "../plans/apply_answer";
import { pushOutcome } from "../plans/action_outcomes";
import { repositoryOf, type Answer } from "../plans/review_model";
import {
  checkoutAction,
  checkoutOutcome,
  deleteBranchAction,
  mergeAction,
  mergeIntoBranchAction,
  rebaseAction,
  rebaseBranchAction,
  upstreamResetAction,
} from "../plans/branch_plans";
import { recentTagPushAction, stackPushAction } from "../plans/remote_plans";
import { showConsole, showNotice } from "../state/app_store";
import { askChoice, askText, askTextFor, confirmAction } from "../state/dialog_store";
import type { RepositoryView } from "../state/repository_view";
import { splitRemoteBranch } from "./remote_names";

export function headLabel(summary: RepositorySummary): string {
  const head = summary.head;
  return head.kind === "detached" ? "detached HEAD" : head.name;
}

export const currentBranch = (summary: RepositorySummary): string | null =>
  summary.head.kind === "branch" ? summary.head.name : null;

const remoteNames = (summary: RepositorySummary) => summary.remotes.map((remote) => remote.name);

// The remote an action goes to: the only one, or the one the user picks.
export async function pickRemote(summary: RepositorySummary, title: string, preferred?: string | null): Promise<string | null> {
  const names = remoteNames(summary);
  if (names.length === 0) {
    showNotice("This repository has no remote; add one first.");
    return null;
  }
  if (names.length === 1) return names[0];
  return askChoice(title, "Remote", names, preferred && names.includes(preferred) ? preferred : names[0], "Continue");
}

export function remotePart(reference: RepositoryReference, summary: RepositorySummary) {
  return splitRemoteBranch(reference.displayName, remoteNames(summary));
}

export function checkoutReference(view: RepositoryView, reference: RepositoryReference, summary: RepositorySummary) {
  if (reference.kind === "remote") {
    const parts = remotePart(reference, summary);
    if (parts) return review(view, checkoutAction(view.path, parts.branch, parts.remote));
  }
  return review(view, checkoutAction(view.path, reference.displayName, null));
}

export function checkoutCommit(view: RepositoryView, commit: string) {
  return runAction(view, "local", () => branchCommands.executeCommitCheckout(view.path, commit), (answer) =>
    checkoutOutcome(answer) === null
      ? null
      : "Local changes were stashed before the detached checkout; the stash is kept in the stash list.",
  );
}

export function mergeIntoCurrent(view: RepositoryView, target: string, sourceName: string, summary: RepositorySummary, sourceIsLocalBranch: boolean) {
  return review(
    view,
    mergeAction(view.path, target, sourceName, {
      headLabel: headLabel(summary),
      headOnBranch: summary.head.kind === "branch",
      sourceIsLocalBranch,
    }),
  );
}

export function mergeCurrentInto(view: RepositoryView, destination: string, summary: RepositorySummary) {
  const source = currentBranch(summary);
  if (source === null) return showNotice("Check out a branch to merge it into another one.");
  return review(view, mergeIntoBranchAction(view.path, destination, source));
}

export async function mergeIntoOther(view: RepositoryView, source: string, summary: RepositorySummary, branches: string[]) {
  const current = currentBranch(summary);
  if (current === null || source !== current) return;
  const options = branches.filter((branch) => branch !== current);
  if (options.length === 0) return showNotice("There is no other local branch to merge into.");
  const destination = await askChoice(`Merge ${source} into another branch`, "Destination branch", options, options[0], "Plan merge");
  if (destination !== null) await review(view, mergeIntoBranchAction(view.path, destination, source));
}

export function rebaseCurrentOnto(view: RepositoryView, target: string, summary: RepositorySummary) {
  return review(view, rebaseAction(view.path, target, headLabel(summary)));
}

// What a branch that is not checked out can be rebased onto from its menu:
// the checked-out branch first, then the branch's upstream and the other
// local branches.
export function rebaseTargets(branch: RepositoryReference, summary: RepositorySummary, branches: string[]): string[] {
  const current = currentBranch(summary);
  const candidates = [current, branch.upstream, ...branches];
  return [...new Set(candidates.filter((name): name is string => name !== null && name !== branch.displayName))];
}

export async function rebaseBranchOnto(view: RepositoryView, branch: RepositoryReference, summary: RepositorySummary, branches: string[]) {
  const name = branch.displayName;
  const targets = rebaseTargets(branch, summary, branches);
  if (targets.length === 0) return showNotice(`There is no other branch to rebase ${name} onto.`);
  const target = await askChoice(`Rebase ${name}`, `Rebase ${name} onto`, targets, targets[0], "Plan rebase");
  if (target !== null) await review(view, rebaseBranchAction(view.path, name, target, false));
}

const CREATE_AND_CHECK_OUT = "Create and check out";

// What a plain creation did. It switches only when the start point is the
// commit HEAD is on; from anywhere else HEAD stays where it is.
function createdOutcome(answer: Answer, branch: string): string | null {
  const summary = repositoryOf(answer);
  if (summary === null) return null;
  const head = summary.head;
  return head.kind === "branch" && head.name === branch
    ? `Created ${branch} at the commit HEAD is on and checked it out.`
    : `Created ${branch}; HEAD stays on ${headLabel(summary)}.`;
}

// Creates the branch, and checks it out when asked to. The creation itself
// switches only when the start point is HEAD's commit; from anywhere else
// "Create and check out" follows with the branch's planned checkout, or the
// window says why it cannot.
export async function createBranchAt(view: RepositoryView, startPoint: string, suggestion = "") {
  const label = `New branch at ${startPoint.length === 40 ? startPoint.slice(0, 7) : startPoint}`;
  const answer = await askTextFor("Create branch", label, suggestion, CREATE_AND_CHECK_OUT, "Create");
  if (answer === null) return;
  const branch = answer.value.trim();
  const checkOut = answer.action === CREATE_AND_CHECK_OUT;
  let created: unknown = null;
  const ok = await runAction(
    view,
    "local",
    async () => (created = await branchCommands.createBranch(view.path, branch, startPoint)),
    checkOut ? checkoutOutcome : (result) => createdOutcome(result, branch),
  );
  const head = repositoryOf(created)?.head;
  if (ok && checkOut && !(head?.kind === "branch" && head.name === branch)) await checkOutCreated(view, branch);
}

async function checkOutCreated(view: RepositoryView, branch: string) {
  const checkout = checkoutAction(view.path, branch, null);
  try {
    const plan = await checkout.plan();
    const choice = checkout.choices(plan)[0];
    if (choice === undefined) {
      showNotice(`Created ${branch}; it was not checked out: ${checkout.nothingToDo?.(plan) ?? "nothing to do."}`);
      return;
    }
    const answer = await checkout.execute(plan, choice.value);
    applyAnswer(view, answer, "local", checkout.outcome?.(answer, plan) ?? null);
  } catch (reason) {
    showNotice(`Created ${branch}, but checking it out failed: ${errorText(reason)}`);
    void view.workingTree.refresh(true);
  }
}

export async function renameBranch(view: RepositoryView, reference: RepositoryReference) {
  const name = await askText("Rename branch", `New name for ${reference.displayName}`, reference.displayName, "Rename");
  if (name === null || name.trim() === reference.displayName) return;
  await runAction(view, "local", () => branchCommands.renameBranch(view.path, reference.displayName, name.trim(), reference.target));
}

export async function resetBranchTo(view: RepositoryView, reference: RepositoryReference) {
  const start = await askText("Reset branch", `Move ${reference.displayName} to (branch, tag or commit)`, "", "Reset branch");
  if (start === null) return;
  const sure = await confirmAction(
    "Reset branch",
    `Move ${reference.displayName} from ${reference.target.slice(0, 7)} to ${start.trim()}?`,
    ["Commits only on this branch stay reachable through Undo and the reflog."],
    "Reset branch",
  );
  if (sure) await runAction(view, "local", () => branchCommands.resetExistingBranch(view.path, reference.displayName, start.trim()));
}

export function deleteBranch(view: RepositoryView, branch: string) {
  return review(view, deleteBranchAction(view.path, branch));
}

export function resetToUpstream(view: RepositoryView, reference: RepositoryReference) {
  if (reference.upstream === null) return;
  return review(view, upstreamResetAction(view.path, reference.displayName, reference.upstream));
}

export async function setUpstream(view: RepositoryView, reference: RepositoryReference) {
  try {
    const upstream = await branchCommands.queryBranchUpstream(view.path, reference.displayName, reference.target);
    if (upstream.remoteBranches.length === 0) return showNotice("There are no remote branches to track; fetch or push first.");
    const initial = upstream.upstream ?? upstream.suggestedUpstream ?? upstream.remoteBranches[0];
    const options = upstream.remoteBranches.includes(initial) ? upstream.remoteBranches : [initial, ...upstream.remoteBranches];
    const chosen = await askChoice(`Upstream of ${reference.displayName}`, "Track", options, initial, "Set upstream");
    if (chosen === null) return;
    await runAction(view, "local", () => branchCommands.changeBranchUpstream(view.path, reference.displayName, chosen, reference.target));
  } catch (reason) {
    showNotice(String(reason));
  }
}

export function unsetUpstream(view: RepositoryView, reference: RepositoryReference) {
  return runAction(view, "local", () => branchCommands.changeBranchUpstream(view.path, reference.displayName, null, reference.target));
}

// A local branch's remote: that of its upstream, else the one the user picks.
async function branchRemote(reference: RepositoryReference, summary: RepositorySummary, title: string) {
  const upstream = reference.upstream === null ? null : splitRemoteBranch(reference.upstream, remoteNames(summary));
  return upstream?.remote ?? (await pickRemote(summary, title));
}

export async function pushBranch(view: RepositoryView, reference: RepositoryReference, summary: RepositorySummary) {
  const remote = await branchRemote(reference, summary, `Push ${reference.displayName}`);
  if (remote !== null) {
    const name = reference.displayName;
    await runRemote(view, () => remoteCommands.pushBranch(view.path, name, remote), () => pushOutcome(name, remote, name, "normal"));
  }
}

export async function forcePushBranch(view: RepositoryView, reference: RepositoryReference, summary: RepositorySummary) {
  const remote = await branchRemote(reference, summary, `Force push ${reference.displayName}`);
  if (remote === null) return;
  const sure = await confirmAction(
    "Force push with lease",
    `Replace ${remote}/${reference.displayName} with the local ${reference.displayName}?`,
    [`Commits on ${remote}/${reference.displayName} that the local branch lacks are lost, unless someone pushed since the last fetch.`],
    "Force push",
  );
  if (sure) {
    const name = reference.displayName;
    await runRemote(view, () => remoteCommands.forcePushBranchWithLease(view.path, name, remote), () => pushOutcome(name, remote, name, "forceWithLease"));
  }
}

export async function pushStack(view: RepositoryView, reference: RepositoryReference, summary: RepositorySummary) {
  const remote = await branchRemote(reference, summary, `Push the stack of ${reference.displayName}`);
  if (remote !== null) await review(view, stackPushAction(view.path, reference.displayName, remote));
}

export async function pullIntoBranch(view: RepositoryView, reference: RepositoryReference, summary: RepositorySummary) {
  if (reference.upstream !== null) {
    const upstream = reference.upstream;
    return runRemote(view, () => remoteCommands.pullLocalBranch(view.path, reference.displayName, upstream));
  }
  const remote = await pickRemote(summary, `Pull into ${reference.displayName}`);
  if (remote !== null) await runRemote(view, () => remoteCommands.pullBranch(view.path, reference.displayName, remote));
}

export async function deleteRemoteBranch(view: RepositoryView, remote: string, branch: string) {
  const sure = await confirmAction(
    "Delete on remote",
    `Delete ${branch} on ${remote}?`,
    ["Commits only on that branch are lost for everyone who has not fetched them.", "This cannot be undone here."],
    "Delete on remote",
  );
  if (sure) await runRemote(view, () => remoteCommands.deleteRemoteBranch(view.path, branch, remote));
}

// Tags.

export async function createTagAt(view: RepositoryView, target: string) {
  const input = await askText(
    "Create tag",
    `Tag at ${target.length === 40 ? target.slice(0, 7) : target}. In the name, "~next" or "~+" stands for the next version after the latest tag of that shape, stepped by the conventional commits since (rel-~next after rel-1.2.3 and a "feat:" commit: rel-1.3.0)`,
    "",
    "Create tag",
    async (text) => {
      const resolution = await tagCommands.resolveTagShorthand(view.path, text, target);
      return resolution.changed ? `Creates ${resolution.resolved}` : null;
    },
  );
  if (input === null) return;
  try {
    const resolution = await tagCommands.resolveTagShorthand(view.path, input, target);
    await runAction(view, "local", () => tagCommands.createTag(view.path, resolution.resolved, target));
  } catch (reason) {
    showNotice(String(reason));
  }
}

export async function renameTag(view: RepositoryView, reference: RepositoryReference) {
  const name = await askText("Rename tag", `New name for ${reference.displayName}`, reference.displayName, "Rename");
  if (name === null || name.trim() === reference.displayName) return;
  await runAction(view, "local", () => tagCommands.renameTag(view.path, reference.displayName, name.trim(), reference.target));
}

export async function deleteTag(view: RepositoryView, tag: string) {
  const sure = await confirmAction("Delete tag", `Delete the tag ${tag}?`, ["Tags pushed to a remote stay there."], "Delete tag");
  if (sure) await runAction(view, "local", () => tagCommands.deleteTag(view.path, tag));
}

export async function pushTag(view: RepositoryView, tag: string, summary: RepositorySummary) {
  const remote = await pickRemote(summary, `Push ${tag}`);
  if (remote !== null) await runRemote(view, () => tagCommands.pushTag(view.path, tag, remote));
}

export async function pushRecentTags(view: RepositoryView, summary: RepositorySummary) {
  const remote = await pickRemote(summary, "Push the tags of the last hour");
  if (remote !== null) await review(view, recentTagPushAction(view.path, remote));
}

export async function deleteRemoteTag(view: RepositoryView, tag: string, summary: RepositorySummary) {
  const remote = await pickRemote(summary, `Delete ${tag} on a remote`);
  if (remote === null) return;
  const sure = await confirmAction("Delete tag on remote", `Delete the tag ${tag} on ${remote}?`, [], "Delete on remote");
  if (sure) await runRemote(view, () => tagCommands.deleteRemoteTag(view.path, tag, remote));
}

export async function pushTagsOnCommit(view: RepositoryView, commit: string, summary: RepositorySummary) {
  try {
    const plan = await tagCommands.queryTagsOnCommit(view.path, commit);
    if (plan.tags.length === 0) return showNotice(`No tags point at ${commit.slice(0, 7)}.`);
    const remote = await pickRemote(summary, "Push the tags on this commit");
    if (remote === null) return;
    const sure = await confirmAction(
      "Push tags on commit",
      `Push ${plan.tags.length === 1 ? "this tag" : `these ${plan.tags.length} tags`} to ${remote}?`,
      plan.tags.map((tag) => tag.name),
      "Push tags",
    );
    if (sure) await runRemote(view, () => tagCommands.pushTagsOnCommit(view.path, plan, remote));
  } catch (reason) {
    showNotice(String(reason));
  }
}

// A remote action: the console shows it live, with its Cancel, while it runs.
export async function runRemote(view: RepositoryView, action: () => Promise<unknown>, outcome?: (answer: Answer) => string | null) {
  showConsole();
  return runAction(view, "remote", action, outcome);
}
