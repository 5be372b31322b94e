#!/usr/bin/env bash
# Makes the notification sounds in assets/sounds/ from synthesised tones. The
# MP3 files are committed, so building or running the program never needs
# this script; run it after changing a sound below.
#
# Needs sox and lame (Debian packages sox and lame). sox runs without
# dither and with its fixed seed, so the same script gives the same bytes.
#
#   tools/render-sounds.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/assets/sounds"

for tool in sox lame; do
  command -v "$tool" >/dev/null || {
    echo "render-sounds.sh: $tool not found (install the Debian package $tool)" >&2
    exit 1
  }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# note <file> <rate> <channels> <seconds> <synth arguments...>: one tone with
# a short fade in and a longer fade out, so that no note clicks.
note() {
  local file=$1 rate=$2 channels=$3 seconds=$4
  shift 4
  sox -R -D -n -r "$rate" -c "$channels" -b 16 "$file" synth "$seconds" "$@" \
    fade q 0.005 "$seconds" 0.04 gain -8
}

# rest <file> <rate> <channels> <seconds>: silence between notes.
rest() {
  sox -R -D -n -r "$2" -c "$3" -b 16 "$1" trim 0 "$4"
}

# khz <rate>: the rate in kHz as lame writes it (44100 -> 44.1).
khz() {
  awk -v r="$1" 'BEGIN { printf "%g", r / 1000 }'
}

# sound <name> <rate> <channels> <kbit/s> <step>...: the steps are "n seconds
# synth-arguments..." for a note or "r seconds" for a rest, joined in order,
# then encoded at a constant bitrate without an information frame, so the
# first frame already sounds.
sound() {
  local name=$1 rate=$2 channels=$3 kbps=$4
  shift 4
  local parts=() i=0 step
  for step in "$@"; do
    i=$((i + 1))
    read -r kind seconds synth <<<"$step"
    local part="$work/$name.$i.wav"
    if [[ $kind == n ]]; then
      # shellcheck disable=SC2086 # the synth arguments are words on purpose
      note "$part" "$rate" "$channels" "$seconds" $synth
    else
      rest "$part" "$rate" "$channels" "$seconds"
    fi
    parts+=("$part")
  done
  sox -R -D "${parts[@]}" "$work/$name.wav"
  local mode=m
  [[ $channels == 2 ]] && mode=j
  # --resample keeps the tone's rate: lame would lower it for small bitrates.
  lame --quiet -t --noreplaygain -m "$mode" -b "$kbps" --resample "$(khz "$rate")" \
    "$work/$name.wav" "$out/$name.mp3"
}

mkdir -p "$out"

# The general message chime, in stereo at 44.1 kHz: a rising fourth, the
# upper note a little to the right.
sound message 44100 2 64 \
  "n 0.12 sine 1318.5" \
  "n 0.22 sine 1760 remix 1v0.8 1v1.0"

# A message through a gateway: a two-note figure per network, mono.
sound icq_im 22050 1 32 "n 0.08 sine 1568" "n 0.08 sine 1175" "n 0.14 sine 1568"
sound aim_im 22050 1 32 "n 0.10 sine 988" "n 0.18 sine 1319"
sound yahoo_im 22050 1 32 "n 0.09 triangle 784" "n 0.16 sine 1047"
sound msn_im 22050 1 32 "n 0.10 triangle 1397" "n 0.10 triangle 1047" "n 0.16 triangle 1397"

# A gateway contact came online: a short rising sweep per network, mono.
sound icq 22050 1 32 "n 0.20 sine 600-1200"
sound aim 22050 1 32 "n 0.22 sine 500-1000"
sound yahoo 22050 1 32 "n 0.20 triangle 700-1400"
sound msn 22050 1 32 "n 0.24 sine 800-1600"

# An incoming call: two bursts of a trilled tone; the queue plays it five
# times with 1.5 s of silence before each.
sound ring 22050 1 32 \
  "n 0.40 sine 460 tremolo 20 90" \
  "r 0.20" \
  "n 0.40 sine 460 tremolo 20 90"

# An outgoing call that rings at the other end: a fixed run of short tones
# at scattered pitches, played thirty times in a row.
sound random_tones 22050 1 32 \
  "n 0.07 sine 1046" "n 0.07 sine 1397" "n 0.07 sine 880" "n 0.07 sine 1661" \
  "n 0.07 sine 1175" "n 0.07 sine 784" "r 0.30"

ls -l "$out"
