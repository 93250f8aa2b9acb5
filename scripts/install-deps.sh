#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: packages
# that are already installed are skipped, so a warm machine pays one dpkg query.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgit2-dev nlohmann-json3-dev libre2-dev libicu-dev libfmt-dev libasio-dev
  libssl-dev zlib1g-dev libglib2.0-dev libidn2-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev glib-networking xvfb webkit2gtk-driver openssl
  openssh-client gh git-lfs
  libgtest-dev libgmock-dev libbenchmark-dev libgit2-fixtures
  curl ca-certificates
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The interface's tools need a newer Node.js than Debian 12's own.
"$(dirname "$0")/install-node.sh"
