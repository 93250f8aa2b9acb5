// Remote-tracking names ("origin/feature/x") split into the remote and the
// branch on it, by the remotes the repository has: remote names may contain
// slashes too, so the longest remote that matches wins.

export function splitRemoteBranch(name: string, remotes: string[]): { remote: string; branch: string } | null {
  const matching = remotes.filter((remote) => name.startsWith(`${remote}/`) && name.length > remote.length + 1);
  if (matching.length === 0) return null;
  const remote = matching.reduce((longest, candidate) => (candidate.length > longest.length ? candidate : longest));
  return { remote, branch: name.slice(remote.length + 1) };
}
