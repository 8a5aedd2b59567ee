#!/bin/sh
# Installs the Debian packages this project builds, tests and runs with.
# Idempotent: installs only what is missing. Needs root (or sudo).
set -eu

packages="
build-essential
cmake
patch
pkg-config
juce-modules-source
libgtest-dev
libgmock-dev
libbenchmark-dev
libfftw3-dev
libexpat1-dev
fonts-open-sans
xvfb
xauth
openbox
"

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
    echo "Installing:$missing"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
fi
