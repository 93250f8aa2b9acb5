#!/usr/bin/env bash
# `make fuzz`: builds the libFuzzer targets with clang 16 in their own build
# directory and runs each for FUZZ_SECONDS (600 unless set), starting from and
# adding to its checked-in corpus (fuzz/corpus/<entry>). A crashing input is
# left in the build directory's findings/ and named in the summary; keep it in
# the corpus once fixed.
#
#   FUZZ_SECONDS   seconds per target (default 600)
#   FUZZ_JOBS      targets run at once (default 2)
#   FUZZ_TARGETS   space-separated entries to run (default: all)
set -euo pipefail
build_dir=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-600}
jobs=${FUZZ_JOBS:-2}
source_dir=$(cd "$(dirname "$0")/.." && pwd)

# clang 16 and its runtime (libFuzzer, the sanitizers) only for this target.
missing=()
for package in clang-16 libclang-rt-16-dev; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ ! -f "$build_dir/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
    -DQUORVANTA_BUILD_SHELL=OFF -DQUORVANTA_BUILD_TESTS=OFF -DQUORVANTA_BUILD_FUZZERS=ON \
    "${launcher[@]}"
fi
cmake --build "$build_dir" --target fuzzers --parallel "${FUZZ_BUILD_JOBS:-4}"

targets=${FUZZ_TARGETS:-$(sed -n '/^set(QUORVANTA_FUZZ_ENTRIES/,/)/p' "$source_dir/fuzz/CMakeLists.txt" |
  tr -d '()' | sed 's/set//; s/QUORVANTA_FUZZ_ENTRIES//' | tr -s ' \n' ' ')}
findings="$build_dir/findings"
logs="$build_dir/fuzz-logs"
mkdir -p "$findings" "$logs"

run_one() {
  local entry=$1
  local corpus="$source_dir/fuzz/corpus/$entry"
  local work="$build_dir/fuzz-corpus/$entry"  # new inputs stay here until someone keeps them
  mkdir -p "$work" "$findings/$entry"
  local status=0
  "$build_dir/fuzz/fuzz_$entry" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/$entry/" \
    "$work" "$corpus" >"$logs/$entry.log" 2>&1 || status=$?
  local runs
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$logs/$entry.log" | grep -o '[0-9]*$' || echo '?')
  if [ "$status" -eq 0 ]; then
    echo "fuzz $entry: ${seconds} s, $runs runs, no finding"
  else
    echo "fuzz $entry: FINDING after $runs runs (exit $status): $(ls "$findings/$entry" | head -3 | tr '\n' ' ')"
  fi
  return "$status"
}

failed=0
running=0
for entry in $targets; do
  run_one "$entry" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit "$failed"
