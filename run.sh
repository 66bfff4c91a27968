#!/usr/bin/env bash
# Sets up the machine, builds the program and its data (not the tests), and
# runs korvalin with the given arguments, e.g.  ./run.sh -c -format XML score.pdf
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/setup.sh" "$top/build" -DKORVALIN_TESTS=OFF >&2
exec "$top/build/korvalin" "$@"
