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
fi
