#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent: packages
# that are already installed are skipped, so a warm machine pays one dpkg query.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgit2-dev nlohmann-json3-dev libre2-dev libicu-dev libfmt-dev libasio-dev
  libssl-dev zlib1g-dev libglib2.0-dev libidn2-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libsoup-3.0-dev glib-networking xvfb webkit2gtk-driver openssl
  openssh-client gh
  libgtest-dev libgmock-dev libbenchmark-dev libgit2-fixtures
  nodejs npm
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

# Node and npm may come from outside Debian's packages; a working node of 20 or newer is enough.
if command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1; then
  node_major=$(node -p 'process.versions.node.split(".")[0]')
  if [ "$node_major" -ge 20 ]; then
    filtered=()
    for package in "${missing[@]}"; do
      case "$package" in nodejs|npm) ;; *) filtered+=("$package") ;; esac
    done
    missing=("${filtered[@]+"${filtered[@]}"}")
  fi
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
