#!/usr/bin/env bash
# Builds the converter (into build/, once configured it only rebuilds what
# changed), writes a fresh copy of the sample v11 installation into
# build/sample and starts the converter there, at your terminal. The files
# under examples/ are only read.
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$repo"
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build
fi
cmake --build build -j --target pelkconv make-installation
rm -rf build/sample
build/make-installation examples/sample-installation.txt build/sample
cd build/sample
exec ../pelkconv
