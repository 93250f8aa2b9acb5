#!/usr/bin/env bash
# Takes the README's pictures again from the real window: runs the window
# tests that leave them (under Xvfb, on the tests' own fixtures) and copies
# into docs/ each one that shows a change of the window; one whose pixels
# are those of the kept picture, but where it differs in every run by nature
# (a process id), is left as it is.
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

for pair in "${pictures[@]}"; do rm -f "$shots/${pair#* }" "$shots/${pair#* }.varying.json"; done
# One fixed home for the tests (they run one after the other), so that the
# paths the window shows are the same in every run; one time zone, locale
# and shell, so that dates and the terminal are the same on every machine.
# The web view paints on the CPU: painting shared out between the CPU and
# the GPU picks each tile's painter by timing, and the two anti-alias text
# differently. QUORVANTA_E2E_PICTURES makes each screenshot wait for the
# window to settle.
CI=true QUORVANTA_E2E_HOME=/tmp/quorvanta-pictures QUORVANTA_E2E_PICTURES=1 \
  TZ=UTC LC_ALL=C.UTF-8 SHELL=/bin/bash WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 \
  scripts/test.sh "$build_dir" -R "$tests"
for pair in "${pictures[@]}"; do
  picture=${pair% *}
  shot=${pair#* }
  if [ ! -s "$shots/$shot" ]; then
    echo "The window tests left no $shot; docs/$picture is unchanged." >&2
    exit 1
  fi
  if [ -f "docs/$picture" ]; then
    varying=()
    [ -f "$shots/$shot.varying.json" ] && varying=("$shots/$shot.varying.json")
    status=0
    found=$(node scripts/picture-difference.mjs "docs/$picture" "$shots/$shot" "${varying[@]}") || status=$?
    if [ "$status" = 0 ]; then
      echo "docs/$picture is unchanged"
      continue
    fi
    if [ "$status" = 1 ]; then
      echo "docs/$picture changed: $found"
    else
      echo "docs/$picture could not be compared; it is taken again" >&2
    fi
  fi
  cp "$shots/$shot" "docs/$picture"
  echo "docs/$picture <- $shot"
done
