#!/usr/bin/env bash
# Builds the music library of the clip editor (the program folder's SysRes/Music/) with sox
# synthesis: short bell chimes and a plucked interlude, 22050 Hz 16-bit mono like every clip.
#   make_music.sh OUTPUT_FOLDER
# Notes are semitones from A4 (sox's %N: %3 is C5); times are in milliseconds.
set -euo pipefail
out=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
format=(-r 22050 -b 16 -c 1)
count=0

seconds() { printf '%d.%03d' $(($1 / 1000)) $(($1 % 1000)); }

# A struck bell: the note with its octave and twelfth, dying away over its length.
bell() {  # NOTE LENGTH_MS START_MS
  local length; length=$(seconds "$2")
  count=$((count + 1))
  sox -n "${format[@]}" "$work/n$count.wav" \
    synth "$length" sine "%$1" synth "$length" sine mix "%$(($1 + 12))" \
    synth "$length" sine mix "%$(($1 + 19))" \
    fade t 0.004 "$length" "$(seconds $(($2 - 10)))" pad "$(seconds "$3")" 0
  notes+=("$work/n$count.wav")
}

# A plucked string.
pluck() {  # NOTE LENGTH_MS START_MS
  count=$((count + 1))
  sox -n "${format[@]}" "$work/n$count.wav" synth "$(seconds "$2")" pluck "%$1" \
    fade l 0.002 "$(seconds "$2")" 0.3 pad "$(seconds "$3")" 0
  notes+=("$work/n$count.wav")
}

# A soft held chord under the interlude.
pad_chord() {  # START_MS LENGTH_MS NOTE...
  local start=$1 length; length=$(seconds "$2")
  shift 2
  for note in "$@"; do
    count=$((count + 1))
    sox -n "${format[@]}" "$work/n$count.wav" synth "$length" sine "%$note" vol 0.35 \
      fade h 0.3 "$length" 0.5 pad "$(seconds "$start")" 0
    notes+=("$work/n$count.wav")
  done
}

# Mixes the notes gathered so far into FILE, with a little room and a steady level.
finish() {  # FILE
  mkdir -p "$(dirname "$out/$1")"
  if [[ ${#notes[@]} -eq 1 ]]; then notes+=("${notes[0]}"); fi
  sox -m "${notes[@]}" "${format[@]}" "$work/mix.wav"
  sox "$work/mix.wav" "${format[@]}" "$out/$1" reverb 25 50 60 gain -n -3
  notes=()
}

notes=()
# Before the test starts: three rising chimes and a held top note.
bell 3 900 0; bell 7 900 250; bell 10 900 500; bell 15 1800 750
finish "提示音/开始提示音.wav"

# Before each question: the two-tone chime of a public address system.
bell 7 1400 0; bell 3 1800 550
finish "提示音/提问铃声.wav"

# After the last question: the start chime backwards.
bell 15 900 0; bell 10 900 250; bell 7 900 500; bell 3 1800 750
finish "提示音/结束提示音.wav"

# Between two parts: eight seconds of plucked arpeggios over C, A minor, F and G, then C.
at=0
for chord in "-9 -5 -2 3" "-12 -9 -5 0" "-16 -12 -9 -4" "-14 -10 -7 -2"; do
  read -r a b c d <<<"$chord"
  for note in "$a" "$b" "$c" "$d" "$((d + 4))" "$d" "$c" "$b"; do
    pluck "$note" 900 "$at"
    at=$((at + 240))
  done
done
pad_chord 0 1920 -21 -9; pad_chord 1920 1920 -24 -12; pad_chord 3840 1920 -28 -16
pad_chord 5760 1920 -26 -14
pluck -21 1600 "$at"; pluck -9 1600 "$at"; pluck -5 1600 "$((at + 40))"; pluck -2 1600 "$((at + 80))"
pluck 3 1600 "$((at + 120))"
finish "间奏/轻柔间奏.wav"
