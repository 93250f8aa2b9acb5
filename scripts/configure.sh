#!/usr/bin/env bash
# Configures the Ninja build directory once; later builds reuse it. When ccache
# is installed it fronts the compiler, so several checkouts share one cache.
set -euo pipefail
build_dir=${1:-build}
if [ ! -f "$build_dir/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
  exit 0
fi

# A build directory keeps the npm it found when it was configured. One
# configured before a newer Node.js was installed (Debian 12's npm runs Node.js
# 18) is configured again, which looks for npm on PATH once more
# (cmake/NodeForInterface.cmake).
cached_npm=$(sed -n 's/^NPM_EXECUTABLE:[A-Z]*=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$cached_npm" ] &&
  ! PATH="$(dirname "$cached_npm"):$PATH" "$(dirname "$0")/install-node.sh" --check; then
  echo "The build directory's npm ($cached_npm) runs a Node.js too old for the interface's" \
    "tools; configuring $build_dir again."
  cmake -S . -B "$build_dir"
fi
