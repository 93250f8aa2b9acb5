#!/usr/bin/env bash
# Unpacks Debian 12's own Node.js (the `nodejs` and `libnode108` packages of
# bookworm) into PREFIX and prints PREFIX/bin, where a `node` that runs it
# stands. CI puts that folder first on PATH, so that its build and tests see
# the Node.js a fresh Debian 12 machine has.
# Usage: scripts/debian-node-prefix.sh PREFIX
set -euo pipefail
prefix=$(realpath -m "${1:?usage: $0 PREFIX}")
debian_version=18.20.4

if [ -x "$prefix/bin/node" ] &&
  [[ $("$prefix/bin/node" -e 'process.stdout.write(process.version)' 2>/dev/null) == v$debian_version ]]; then
  echo "$prefix/bin"
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
if ! apt-cache madison nodejs 2>/dev/null | grep -q "$debian_version+dfsg"; then
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get update -qq >&2
fi

rm -rf "$prefix"
mkdir -p "$prefix/debs" "$prefix/root" "$prefix/bin"
(
  cd "$prefix/debs"
  # The versions bookworm ships (its security updates included), never a
  # newer one another apt source may offer.
  for package in nodejs libnode108; do
    candidate=$(apt-cache madison "$package" | awk -v want="$debian_version" \
      '$3 ~ "^"want"[+]dfsg" && $0 ~ /debian/ {print $3; exit}')
    if [ -z "$candidate" ]; then
      echo "Debian's $package $debian_version is not known to apt (run apt-get update)." >&2
      exit 1
    fi
    apt-get download -qq -o APT::Sandbox::User=root "$package=$candidate" >&2
  done
)
for deb in "$prefix"/debs/*.deb; do dpkg-deb -x "$deb" "$prefix/root"; done
# Debian's node loads some of its own modules from /usr/share/nodejs; these
# packages only add files there, which no other Node.js reads.
builtins=(node-acorn node-cjs-module-lexer node-undici)
missing=()
for package in "${builtins[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >&2
fi

cat >"$prefix/bin/node" <<EOF
#!/bin/sh
LD_LIBRARY_PATH="$prefix/root/usr/lib/x86_64-linux-gnu\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}" \\
  exec "$prefix/root/usr/bin/node" "\$@"
EOF
chmod +x "$prefix/bin/node"
if [[ $("$prefix/bin/node" -e 'process.stdout.write(process.version)') != v$debian_version ]]; then
  echo "Debian's Node.js did not start from $prefix." >&2
  exit 1
fi
echo "$prefix/bin"
