#!/bin/sh
# Installs a build tree (`cmake --install`): the VST3 bundle into
# <prefix>/lib/vst3 and the factory presets into /opt, both system folders,
# so a user who is not root installs through sudo, as setup-debian.sh does.
# With DESTDIR (staging for a package) the files go under DESTDIR as the
# user running this, without sudo.
#   tools/install.sh [build folder]   (default: build)
set -eu
build="${1:-build}"
# What is installed is read by every user's host and window: the folders
# created on the way (<prefix>/lib/vst3, /opt/Morvel, ...) must not take a
# private umask of whoever installs. sudo keeps this umask.
umask 022

# The tree is installed by the cmake that configured it, named by its full
# path: the install scripts are that cmake's, and another one first on the
# PATH (sudo's secure path finds the system's, where the tree may have been
# configured with a newer one from the user's own folders) may not read them.
cache="$build/CMakeCache.txt"
if [ ! -f "$cache" ]; then
    echo "$0: $build is not a configured build tree (no CMakeCache.txt): configure and build it first" >&2
    exit 1
fi
cmake_command=$(sed -n 's/^CMAKE_COMMAND:INTERNAL=//p' "$cache" | head -n 1)
if [ -z "$cmake_command" ] || [ ! -x "$cmake_command" ]; then
    echo "$0: the cmake that configured $build (${cmake_command:-not recorded in $cache}) cannot be run" >&2
    exit 1
fi

if [ "$(id -u)" -eq 0 ] || [ -n "${DESTDIR:-}" ]; then
    exec "$cmake_command" --install "$build"
fi

sudo "$cmake_command" --install "$build"
# The installation records what it wrote in the build tree; that record is
# the user's, like the rest of the tree, so a later install (a DESTDIR one
# without sudo, say) can rewrite it.
if [ -e "$build/install_manifest.txt" ]; then
    sudo chown "$(id -u):$(id -g)" "$build/install_manifest.txt"
fi
