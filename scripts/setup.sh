#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then
# configures and builds into the given folder.
#   scripts/setup.sh BUILD_DIR [extra cmake arguments]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
shift || true

"$top/scripts/packages.sh"
# Compiler-cache hits across clones in other folders.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
cmake -S "$top" -B "$build" "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
