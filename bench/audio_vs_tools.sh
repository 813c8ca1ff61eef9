#!/usr/bin/env bash
# Resampling, MP3 encoding and MP3 decoding of 10 minutes of speech, ours against the usual
# command-line tools on the same samples, in one run. Each figure is the best wall time of
# $RUNS whole-process runs (file in, file out, in /dev/shm when there is one).
#   bench/audio_vs_tools.sh [BUILD_DIR]      (default: build; needs audio_tool, espeak-ng, sox, lame, mpg123)
set -euo pipefail

build=${1:-build}
tool=$(realpath "$build/bench/audio_tool")
runs=${RUNS:-5}
seconds=600
work=$(mktemp -d "$( [[ -d /dev/shm ]] && echo /dev/shm || echo /tmp)/vqtts-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# Ten minutes of speech: espeak-ng reading generated sentences, cut to length.
python3 - >text.txt <<'PY'
import random
words = ("the teacher reads the passage slowly and the students listen carefully before they "
         "answer each question about the story of a small town near the river").split()
random.seed(1)
print(" ".join(random.choice(words) for _ in range(2000)))
PY
espeak-ng -s 150 -f text.txt -w speech.wav
sox speech.wav -t raw -e signed -b 16 -c 1 -r 22050 speech22.raw trim 0 $seconds
sox speech.wav -t raw -e signed -b 16 -c 1 -r 16000 speech16.raw trim 0 $seconds rate -v
raw16=(-t raw -e signed -b 16 -c 1 -r 16000)
raw22=(-t raw -e signed -b 16 -c 1 -r 22050)

best() {  # best wall seconds of a command over $runs runs
  local best_time=999999 t
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    best_time=$(awk -v a="$start" -v b="$end" -v c="$best_time" 'BEGIN { t = b - a; print (t < c ? t : c) }')
  done
  echo "$best_time"
}

row() {  # name seconds
  printf '| %-44s | %8.3f s | %7.0f× |\n' "$1" "$2" "$(awk -v s="$seconds" -v t="$2" 'BEGIN { print s / t }')"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| 10 minutes of speech                          | wall time  | real time |"
echo "|----------------------------------------------|-----------:|----------:|"
row "ResampleBuffer 16000 -> 22050 (audio_tool)" "$(best "$tool" resample speech16.raw ours22.raw)"
row "sox ... rate -v" "$(best sox "${raw16[@]}" speech16.raw "${raw22[@]}" sox_v.raw rate -v)"
row "sox -r 22050 (default rate, -h)" "$(best sox "${raw16[@]}" speech16.raw "${raw22[@]}" sox_plain.raw)"
row "encode, audiocompress + l3codecp.acm" "$(best "$tool" encode speech22.raw ours.mp3)"
row "lame -m m -b 32 --cbr -t --noreplaygain" \
  "$(best lame --quiet -r -s 22.05 --bitwidth 16 --signed --little-endian -m m -b 32 --cbr -t --noreplaygain speech22.raw lame.mp3)"
row "lame, same with its default ReplayGain scan" \
  "$(best lame --quiet -r -s 22.05 --bitwidth 16 --signed --little-endian -m m -b 32 --cbr -t speech22.raw lame_rg.mp3)"
row "decode, audiocompress + l3codecp.acm" "$(best "$tool" decode ours.mp3 ours_dec.raw)"
row "mpg123 -s" "$(best sh -c "mpg123 -q -s ours.mp3 > mpg123.raw")"
echo
echo "in-process conversion time of the last runs (audio_tool's own figure):"
echo "  resample $("$tool" resample speech16.raw ours22.raw 2>/dev/null) s, encode $("$tool" encode speech22.raw ours.mp3) s, decode $("$tool" decode ours.mp3 ours_dec.raw) s"
echo "sizes: ours.mp3 $(stat -c %s ours.mp3) bytes, lame.mp3 $(stat -c %s lame.mp3) bytes; identical: $(cmp -s ours.mp3 lame.mp3 && echo yes || echo no)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
