#!/usr/bin/env bash
# Installs the programs the benchmarks compare against, into bench/peers/
# (ignored by git): verovio's toolkit from npm, run under Node.js.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
peers=$top/bench/peers
command -v npm >/dev/null || "$top/scripts/packages.sh"
if [ ! -f "$peers/node_modules/verovio/package.json" ]; then
  mkdir -p "$peers"
  npm install --prefix "$peers" --no-audit --no-fund --silent verovio@6.3.0
fi
