#!/usr/bin/env bash
# Installs what is needed, builds the release tree and starts the client.
# Extra arguments go to the program (--size WxH, --scale N,
# --platform PocketPC|SmartPhone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Without a display the window library would fall back to drawing off screen,
# where nobody sees the window and the program waits for input forever.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "run-client: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): start it from" \
    "a desktop session" >&2
  exit 1
fi
bash tools/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$(nproc)" --target zelvorant-gui
exec build/release/tools/zelvorant-gui "$@"
