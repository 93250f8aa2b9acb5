#!/usr/bin/env bash
# Runs busy_history_bench on a large history with the machine held busy: the
# bench pinned to one core beside three busy loops on the same core.
#
#   bench/busy_history.sh <build directory> [commit count]
#
# The history is the merge-heavy fixture (default 80,000 commits), built once
# under <build directory>/bench-fixtures.
set -euo pipefail
build=${1:?usage: $0 <build directory> [commit count]}
commits=${2:-80000}
here=$(cd "$(dirname "$0")" && pwd)
fixtures="$build/bench-fixtures"
repository="$fixtures/merge-heavy-$commits"
mkdir -p "$fixtures"
"$here/fixtures/merge_heavy.sh" "$repository" "$commits"
cmake --build "$build" --target busy_history_bench >/dev/null
core=$(( $(nproc) - 1 ))
loops=()
trap 'kill "${loops[@]}" 2>/dev/null || true' EXIT
for _ in 1 2 3; do
  taskset -c "$core" sh -c 'while :; do :; done' &
  loops+=("$!")
done
work=$(mktemp -d)
trap 'kill "${loops[@]}" 2>/dev/null || true; rm -rf "$work"' EXIT
# No variable of the caller's Git set-up reaches the reads.
env -u GIT_DIR -u GIT_WORK_TREE -u GIT_CONFIG_GLOBAL -u GIT_SSL_CAINFO \
  taskset -c "$core" "$build/src/busy_history_bench" "$repository" "$work"
