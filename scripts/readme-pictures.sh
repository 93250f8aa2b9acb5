#!/usr/bin/env bash
# Takes the README's pictures again from the real window: runs the window
# tests that leave them (under Xvfb, on the tests' own fixtures) and copies
# what they saved into docs/.
# Usage: scripts/readme-pictures.sh BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(realpath "${1:-build}")
shots=$build_dir/tests/e2e

# README picture  <-  the window test's screenshot
pictures=(
  "main-window.png history_at_depth.png"
  "plan-review.png plan_review.png"
  "terminal.png terminal.png"
  "agent-session.png claude_session.png"
  "pull-request-inbox.png pull_request_inbox.png"
)
tests='^e2e_(history_at_depth|branch_merge_remote|terminal|claude_session|hosting)$'

for pair in "${pictures[@]}"; do rm -f "$shots/${pair#* }"; done
# One fixed home for the tests (they run one after the other), so that the
# paths the window shows are the same in every run.
CI=true QUORVANTA_E2E_HOME=/tmp/quorvanta-pictures scripts/test.sh "$build_dir" -R "$tests"
for pair in "${pictures[@]}"; do
  picture=${pair% *}
  shot=${pair#* }
  if [ ! -s "$shots/$shot" ]; then
    echo "The window tests left no $shot; docs/$picture is unchanged." >&2
    exit 1
  fi
  cp "$shots/$shot" "docs/$picture"
  echo "docs/$picture <- $shot"
done
