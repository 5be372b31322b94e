#!/usr/bin/env bash
# Makes the MP3 fixtures of the decoder tests (tests/calls/Mp3Decoder_test.cpp)
# from synthesised tones. The files are committed so that every build decodes
# the same bytes; the tests decode them again with lame as the reference.
#
# Needs sox and lame (Debian packages sox and lame). sox runs without
# dither and with its fixed seed, so the same script gives the same bytes.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# tone <wav> <rate> <channels>: 0.3 s; the left channel sweeps upwards, the
# right one (of stereo) holds a steady tone, so a swap of the two shows.
tone() {
  local synth=(sine 300-2500)
  [[ $2 == 2 ]] && synth+=(sine 660)
  sox -R -D -n -r "$2" -c "$3" -b 16 "$1" synth 0.3 "${synth[@]}" fade q 0.01 0.3 0.05 gain -6
}

# encode <name> <rate> <channels> <kbit/s> [lame options...]
encode() {
  local name=$1 rate=$2 channels=$3 kbps=$4
  shift 4
  local mode=m
  [[ $channels == 2 ]] && mode=s
  tone "$work/$name.wav" "$rate" "$channels"
  lame --quiet --noreplaygain -m "$mode" -b "$kbps" \
    --resample "$(awk -v r="$rate" 'BEGIN { printf "%g", r / 1000 }')" "$@" \
    "$work/$name.wav" "$here/$name.mp3"
}

# Without the information frame (-t), as the delivered sounds are made.
encode mono_8k 8000 1 16 -t
encode stereo_8k 8000 2 24 -t
encode mono_22k 22050 1 32 -t
encode stereo_22k 22050 2 48 -t
encode mono_44k 44100 1 48 -t
# With it: a silent first frame that records the encoder's delay.
encode stereo_44k 44100 2 96
# A title tag at the front (ID3 version 2) and at the end (version 1).
encode tagged_44k 44100 2 96 --add-id3v2 --tt "Tagged tone" --ta "Fixture" --tc "decoder test"
# Cut inside the fourth frame (96 kbit/s at 44.1 kHz: 313 bytes a frame).
head -c 1100 "$here/stereo_44k.mp3" >"$here/truncated_44k.mp3"
# Less than one frame.
head -c 200 "$here/stereo_44k.mp3" >"$here/short.mp3"
ls -l "$here"
