#!/usr/bin/env bash
# Configures the Ninja build directory once; later builds reuse it.
set -euo pipefail
build_dir=${1:-build}
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
