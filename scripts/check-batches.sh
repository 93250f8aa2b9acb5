#!/usr/bin/env bash
# The build compiles each folder's sources in batches (cmake/SourceBatches.cmake),
# so two files of one folder may not define the same file-local name. This
# compiles every folder as a single batch, syntax only, so that such a clash
# shows here, whatever batches the build cuts after files are added.
# Usage: scripts/check-batches.sh [BUILD_DIR] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build-batches}
jobs=${2:-$(nproc)}
cmake -S . -B "$build_dir" -G Ninja -DQUORVANTA_UNITY_BUILD=ON -DQUORVANTA_UNITY_BATCH=100000 >/dev/null
# The portable Git's pin manifest is a generated header some sources include.
cmake --build "$build_dir" --target portable_git >/dev/null
log_dir="$build_dir/batch-check"
rm -rf "$log_dir" && mkdir -p "$log_dir"
node -e '
  const [database, logDir] = process.argv.slice(1);
  for (const entry of require(database)) {
    if (!entry.file.includes("/Unity/")) continue;
    const log = `${logDir}/${require("path").basename(entry.file)}.log`;
    const command = entry.command.replace(/ -o \S+/, "").replace(/ -g\b/, "").replace(/ -O2\b/, "");
    console.log(`cd "${entry.directory}" && ${command} -fsyntax-only > "${log}" 2>&1 || echo "${log}"`);
  }' "$(realpath "$build_dir")/compile_commands.json" "$(realpath "$log_dir")" > "$log_dir/commands"
failed=$(xargs -P "$jobs" -I{} -d '\n' bash -c '{}' < "$log_dir/commands")
if [ -n "$failed" ]; then
  for log in $failed; do grep -E "error:" "$log" || true; done
  echo "Batches that do not compile: $(echo "$failed" | wc -l) (logs in $log_dir)" >&2
  exit 1
fi
echo "Every folder compiles as one batch."
