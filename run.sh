#!/usr/bin/env bash
# Sets up the machine, builds, and runs korvalin with the given arguments,
# e.g.  ./run.sh -c -format XML score.pdf
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh" "$top/build" >&2
exec "$top/build/korvalin" "$@"
