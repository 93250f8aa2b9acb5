#!/usr/bin/env bash
# Builds the benchmark fixtures once (they are deterministic), then times every
# case against git itself.
set -euo pipefail
build_dir=${1:-build}
runs=${BENCH_RUNS:-7}
# BENCH_HISTORY_COMMITS makes a smaller (or larger) history fixture.
history_commits=${BENCH_HISTORY_COMMITS:-1000000}
cmake --build "$build_dir" --target bench_tools
fixtures="$build_dir/bench-fixtures"
mkdir -p "$fixtures"

# fast-import grows and trims its heap in small steps, each slow on a machine
# short of free memory; large steps make the fixtures minutes faster there.
export MALLOC_TOP_PAD_=268435456 MALLOC_TRIM_THRESHOLD_=4294967296

# A private, empty home keeps the user's Git configuration out of both sides.
# GIT_* variables are cleared rather than used for that: they would make the
# library readers step aside and measure only the command line.
while read -r variable; do unset "$variable"; done < <(env | sed -n 's/^\(GIT_[A-Za-z0-9_]*\)=.*/\1/p')
mkdir -p "$fixtures/home"
export HOME="$fixtures/home"
unset XDG_CONFIG_HOME

# An empty marker is from the time the count was always 1,000,000.
made_commits=$(cat "$fixtures/history.done" 2>/dev/null || echo none)
[ -z "$made_commits" ] && made_commits=1000000
if [ "$made_commits" != "$history_commits" ]; then
  echo "generating $history_commits commits (once)..."
  rm -rf "$fixtures/history" && git init -q -b main "$fixtures/history"
  "$build_dir/bench/generate_history" "$history_commits" | git -C "$fixtures/history" fast-import --quiet
  git -C "$fixtures/history" checkout -q main
  echo "$history_commits" > "$fixtures/history.done"
fi
if [ ! -f "$fixtures/references.done" ]; then
  echo "generating a history with 10,000 tags (once)..."
  rm -rf "$fixtures/references" && git init -q -b main "$fixtures/references"
  "$build_dir/bench/generate_history" 20000 10000 | git -C "$fixtures/references" fast-import --quiet
  git -C "$fixtures/references" checkout -q main
  touch "$fixtures/references.done"
fi
if [ ! -f "$fixtures/worktree.done" ]; then
  echo "generating a working tree of 100,000 files (once)..."
  rm -rf "$fixtures/worktree" && git init -q -b main "$fixtures/worktree"
  "$build_dir/bench/generate_worktree" "$fixtures/worktree" create 100000
  git -C "$fixtures/worktree" add -A
  git -C "$fixtures/worktree" -c user.name=Bench -c user.email=bench@bench.test commit -q -m "all files"
  "$build_dir/bench/generate_worktree" "$fixtures/worktree" change 3000 500
  touch "$fixtures/worktree.done"
fi

# The merge-heavy project (its own script, so other measurements can use it).
"$(dirname "$0")/fixtures/merge_heavy.sh" "$fixtures/merge-heavy"
# The same with thousands of pull-request references no page shows.
"$(dirname "$0")/fixtures/pull_refs.sh" "$fixtures/merge-heavy" "$fixtures/merge-heavy-pulls"
# A history shaped like a large real project (the window benchmarks use it
# too), with and without a commit-graph.
node "$(dirname "$0")/fixtures/real_shaped.mjs" "$fixtures/real-shaped"
node "$(dirname "$0")/fixtures/real_shaped.mjs" "$fixtures/real-shaped-no-graph" --no-commit-graph
# The same with a root .gitattributes, a gone upstream and a tag of a tag.
"$(dirname "$0")/fixtures/attributes_shape.sh" "$fixtures/merge-heavy" "$fixtures/merge-heavy-attributes"

if [ ! -f "$fixtures/merge.done" ]; then
  echo "generating a branch of 10,000 commits to merge (once)..."
  rm -rf "$fixtures/merge" && git init -q -b main "$fixtures/merge"
  "$build_dir/bench/generate_merge" | git -C "$fixtures/merge" fast-import --quiet
  git -C "$fixtures/merge" checkout -q main
  touch "$fixtures/merge.done"
fi
if [ ! -f "$fixtures/tags.done" ]; then
  echo "generating a history of 100,000 commits without tags (once)..."
  rm -rf "$fixtures/tags" && git init -q -b main "$fixtures/tags"
  "$build_dir/bench/generate_history" 100000 | git -C "$fixtures/tags" fast-import --quiet
  git -C "$fixtures/tags" checkout -q main
  touch "$fixtures/tags.done"
fi

"$build_dir/src/quorvanta_bench" "$fixtures" "$runs" ${BENCH_CASES:+"$BENCH_CASES"}

# A branch checkout moves a working tree, so it has a fixture and a program of
# its own (built here: it is not part of the default build).
if [[ "branch checkout" == *"${BENCH_CASES:-}"* ]]; then
  cmake --build "$build_dir" --target checkout_bench
  echo
  "$build_dir/src/checkout_bench" "$fixtures/checkout" "$runs"
  # The same moves between main and a branch it has not merged, on the two
  # projects shaped like real ones.
  for project in real-shaped merge-heavy-attributes; do
    branch=$(git -C "$fixtures/$project" for-each-ref --count=1 --no-merged=main \
      --format='%(refname:short)' refs/heads/)
    echo
    "$build_dir/src/checkout_bench" --repository "$fixtures/$project" "$branch" "$runs"
  done
fi
