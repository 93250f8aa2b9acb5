#!/usr/bin/env bash
# Starts the application from the build directory.
set -euo pipefail
build_dir=${1:-build}
exec "$build_dir/src/quorvanta" "${@:2}"
