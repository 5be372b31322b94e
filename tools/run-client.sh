#!/usr/bin/env bash
# Installs what is needed, builds the release tree and starts the client.
# Extra arguments go to the program (--size WxH, --scale N,
# --platform PocketPC|SmartPhone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target zelvorant-gui
exec build/release/tools/zelvorant-gui "$@"
