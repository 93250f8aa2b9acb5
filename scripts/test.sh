#!/usr/bin/env bash
# Runs the suite in BUILD_DIR with the caller's GIT_* variables removed.
# Each test sets the Git environment it needs; one inherited from the shell
# (GIT_DIR from a hook, GIT_SSL_CAINFO from a system image) would change
# which repository Git reads, and any GIT_* variable turns the library
# reads off, so the suite would test another path than users get.
# Usage: scripts/test.sh BUILD_DIR [ctest arguments…]
set -euo pipefail
build_dir=$1
shift
while read -r name; do
  [[ $name == GIT_* ]] && unset "$name"
done < <(compgen -e)
cd "$build_dir"
# The whole binary in one process (whole_binary_shuffled_*) runs every test a
# second time; CI runs it, a developer asks for it with QUORVANTA_WHOLE_BINARY=1.
selection=()
if [[ ${CI:-} != true && ${QUORVANTA_WHOLE_BINARY:-} != 1 ]]; then
  selection=(--label-exclude whole_binary)
fi
status=0
ctest --output-on-failure "${selection[@]}" "$@" || status=$?
# Each skip the run allowed, with its reason (the test printed it).
log=Testing/Temporary/LastTest.log
if [ -f "$log" ] && grep -q '^SKIP-ALLOWED:' "$log"; then
  echo "Skipped tests and their reasons:"
  grep '^SKIP-ALLOWED:' "$log" | sort -u | sed 's/^SKIP-ALLOWED: /  /'
fi
exit "$status"
