#!/usr/bin/env bash
# Installs what is needed, builds the release tree and starts the client.
#
#   run-client.sh [OPTIONS]   the demo: a server and a contact on this machine,
#                             a fresh user folder logged in to the server
#   --real                    the user's own folder: its stored account
#                             connects, else the account page opens
#   --smoke                   the demo without a window, ending at the ready
#                             main form by the exit command (exit 0, no
#                             thread left), else failing (CI runs it)
#   --client PATH             runs that build of the program (the sanitizer
#                             trees' smoke runs), with nothing installed or
#                             built
#
# Other options go to the program (--size WxH, --scale N,
# --platform PocketPC|SmartPhone).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mode=demo
client=""
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --real) mode=real ;;
    --smoke) mode=smoke ;;
    --client)
      client=${2:?--client needs a path}
      shift
      ;;
    *) args+=("$1") ;;
  esac
  shift
done
# Without a display the window library would fall back to drawing off screen,
# where nobody sees the window and the program waits for input forever.
if [ "$mode" != smoke ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] &&
  [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "run-client: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): start it from" \
    "a desktop session" >&2
  exit 1
fi
if [ -z "$client" ]; then
  bash tools/install-deps.sh
  # The test command's compiler cache: a second clone, or a rebuild, takes
  # what either command compiled before.
  # shellcheck source=tools/compiler-cache.sh
  . tools/compiler-cache.sh
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
  cmake --build build/release -j "$(nproc)" --target zelvorant-gui
  client=build/release/tools/zelvorant-gui
fi
if [ "$mode" = real ]; then
  exec "$client" "${args[@]}"
fi

say() { echo "run-client: $*" >&2; }

# The demo. A client already running takes any start as a second start of
# its own: its window comes to the front (restored when it was minimised),
# and no demo of its own starts beside it.
if [ "$mode" = demo ]; then
  runtime=${XDG_RUNTIME_DIR:-}
  if [[ $runtime != /* ]] || [ ! -O "$runtime" ]; then
    runtime=/tmp/zelvorant-$(id -u)
  fi
  if [ -e "$runtime/zelvorant.lock" ] && ! flock -n "$runtime/zelvorant.lock" true; then
    say "the client is running already: its window comes to the front (close it for a new demo)"
    exec "$client" "${args[@]}"
  fi
fi

# Everything the demo makes lives in one temporary folder, which goes with
# the server and the contact however the run ends.
python=/usr/bin/python3
work=$(mktemp -d "${TMPDIR:-/tmp}/zelvorant-demo.XXXXXX")
contact=""
finish() {
  trap - EXIT INT TERM
  if [ -n "$contact" ]; then
    kill -TERM "$contact" 2>/dev/null || true
    wait "$contact" 2>/dev/null || true
  fi
  "$python" tools/demo_peers.py stop "$work/server" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if ! "$python" tools/demo_peers.py start "$work/server" >"$work/server.log" 2>&1; then
  say "the demo server did not start:"
  cat "$work/server.log" >&2
  exit 1
fi
"$python" tools/demo_peers.py contact "$work/server" >"$work/contact.log" 2>&1 &
contact=$!
for _ in $(seq 300); do
  grep -q '^ready' "$work/contact.log" && break
  kill -0 "$contact" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^ready' "$work/contact.log"; then
  say "the demo contact did not come online:"
  tail -n 20 "$work/contact.log" >&2
  exit 1
fi
"$python" tools/demo_peers.py client "$work/server" "$work/home" assets/endpoints.txt

# The client's user folder is the demo's, and it trusts the demo's
# certificate authority, for this run only.
export ZELVORANT_HOME="$work/home"
export SSL_CERT_FILE="$work/server/pki/ca.crt"
if [ "$mode" = smoke ]; then
  # No window, no sound, and a lock folder of its own, so that a client
  # running on this machine neither answers for it nor gets in its way.
  mkdir -m 700 "$work/run"
  code=0
  XDG_RUNTIME_DIR="$work/run" ZEL_AUDIO=null timeout 120 \
    "$client" --headless --exit-when-ready "${args[@]}" || code=$?
  if [ "$code" -eq 0 ]; then
    say "smoke run: the main form is ready"
  else
    say "smoke run failed (exit $code); the ends of the server's and the contact's logs:"
    tail -n 20 "$work/server/prosody.log" "$work/contact.log" >&2
  fi
  exit "$code"
fi
say "demo: the client signs in as demo@localhost to a server on this machine; the" \
  "contact Ada greets it and answers every message. Close the window or press Ctrl-C to end."
code=0
"$client" "${args[@]}" || code=$?
exit "$code"
