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

if [ "$(id -u)" -eq 0 ] || [ -n "${DESTDIR:-}" ]; then
    exec cmake --install "$build"
fi

sudo cmake --install "$build"
# The installation records what it wrote in the build tree; that record is
# the user's, like the rest of the tree, so a later install (a DESTDIR one
# without sudo, say) can rewrite it.
if [ -e "$build/install_manifest.txt" ]; then
    sudo chown "$(id -u):$(id -g)" "$build/install_manifest.txt"
fi
