#!/usr/bin/env bash
# The audio export of whole scripts against the chained command-line tools, in one run:
#   MP3: vqtts-cli export SCRIPT out.mp3   against  espeak-ng -w (the same texts, voice and rate,
#        pauses as SSML breaks) followed by lame -b 32 -m m on its output
#   WAV: vqtts-cli export SCRIPT out.wav   against  espeak-ng -w alone
# for the bundled sample scripts (all ten, one after the other, as one job) and for a 10-minute
# script made of bench/data/english_5min.txt in paragraphs with pauses between them. Each figure is
# the best of $RUNS runs (wall time, and user + system CPU time of the whole job), the jobs
# interleaved, files in /dev/shm when there is one.
#   bench/export_vs_tools.sh [BUILD_DIR]     (needs the built vqtts-cli and DemoPack.zid,
#                                             espeak-ng, lame, sox, python3)
set -euo pipefail

build=$(realpath "${1:-build}")
source_dir=$(cd "$(dirname "$0")" && pwd)
cli="$build/bin/vqtts-cli"
runs=${RUNS:-5}
work=$(mktemp -d "$( [[ -d /dev/shm ]] && echo /dev/shm || echo /tmp)/vqtts-export-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# The default voice (VW PAUL) is espeak-ng's en-us; the default rate -3 is 175 × 3^-0.3 words a
# minute.
voice=en-us
wpm=$(python3 -c 'print(int(175 * 3 ** -0.3))')

mkdir -p samples long
"$cli" unpack "$build/bin/DemoPack.zid" samples >/dev/null 2>&1
mapfile -t sample_docs < <(find samples -name '*.vqtts' | LC_ALL=C sort)

# The 10-minute script: the 5-minute text one and a half times, a paragraph at a time with a
# pause of 3 s after each, as a plain-text script with typed marks.
python3 - "$source_dir/data/english_5min.txt" >long/script.txt <<'PY'
import sys
paragraphs = [p.strip() for p in open(sys.argv[1], encoding="utf-8").read().split("\n") if p.strip()]
paragraphs = paragraphs + paragraphs[: len(paragraphs) // 2]
print("\n".join(p + "<停顿:3秒>" for p in paragraphs))
PY

# What espeak-ng reads for a script: its speech chunks' text and its pauses as breaks.
reference_ssml() {  # SCRIPT OUT.ssml
  "$cli" chunks "$1" | python3 -c '
import json, re, sys
from xml.sax.saxutils import escape
out = ["<speak>"]
for line in sys.stdin:
    chunk = json.loads(line)
    if chunk["kind"] == 0:
        out.append(escape(re.sub(r"<[^>]*>", " ", chunk["text"])))
    elif chunk["kind"] == -1:
        out.append("<break time=\"%dms\"/>" % chunk["pause_ms"])
out.append("</speak>")
print("\n".join(out))' >"$2"
}

for i in "${!sample_docs[@]}"; do reference_ssml "${sample_docs[$i]}" "samples/$i.ssml"; done
reference_ssml long/script.txt long/script.ssml

# One job each: the samples one after the other, or the long script.
ours_samples() {  # EXT
  for i in "${!sample_docs[@]}"; do "$cli" export "${sample_docs[$i]}" "samples/ours$i.$1"; done
}
tools_samples() {  # mp3|wav
  for i in "${!sample_docs[@]}"; do
    espeak-ng -m -v "$voice" -s "$wpm" -w "samples/ref$i.wav" -f "samples/$i.ssml"
    if [[ $1 == mp3 ]]; then lame --quiet -b 32 -m m "samples/ref$i.wav" "samples/ref$i.mp3"; fi
  done
}
ours_long() { "$cli" export long/script.txt "long/ours.$1"; }
tools_long() {
  espeak-ng -m -v "$voice" -s "$wpm" -w long/ref.wav -f long/script.ssml
  if [[ $1 == mp3 ]]; then lame --quiet -b 32 -m m long/ref.wav long/ref.mp3; fi
}

# "wall cpu" of one run of a shell function.
measure() {
  local start end cpu_before cpu_after me=$BASHPID
  # Children's times count once they have been waited for: the whole job's CPU time.
  cpu_before=$(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$me/stat")
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  cpu_after=$(awk '{ print $14 + $15 + $16 + $17 }' "/proc/$me/stat")
  awk -v a="$start" -v b="$end" -v c="$cpu_before" -v d="$cpu_after" -v hz="$(getconf CLK_TCK)" \
    'BEGIN { printf "%.3f %.3f\n", b - a, (d - c) / hz }'
}

declare -A best_wall best_cpu
jobs=("ours_samples mp3" "tools_samples mp3" "ours_samples wav" "tools_samples wav"
      "ours_long mp3" "tools_long mp3" "ours_long wav" "tools_long wav")
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
for _ in $(seq "$runs"); do
  for job in "${jobs[@]}"; do
    read -r wall cpu < <(measure $job)
    if [[ -z "${best_wall[$job]:-}" ]] || awk -v a="$wall" -v b="${best_wall[$job]}" 'BEGIN { exit !(a < b) }'; then
      best_wall[$job]=$wall
      best_cpu[$job]=$cpu
    fi
  done
done
echo "load after:  $(cut -d' ' -f1-3 /proc/loadavg)"

seconds_of() { local total=0; for f in "$@"; do total=$(awk -v t="$total" -v d="$(soxi -D "$f")" 'BEGIN { print t + d }'); done; echo "$total"; }
audio_samples_ours=$(seconds_of samples/ours*.wav)
audio_samples_ref=$(seconds_of samples/ref*.wav)
audio_long_ours=$(seconds_of long/ours.wav)
audio_long_ref=$(seconds_of long/ref.wav)

row() {  # label ours-job tools-job audio-ours audio-ref
  local ow=${best_wall[$2]} oc=${best_cpu[$2]} tw=${best_wall[$3]} tc=${best_cpu[$3]}
  printf '| %-28s | %6.1f s / %6.1f s | %7.3f s (CPU %6.3f) | %7.3f s (CPU %6.3f) | %5.2f |\n' \
    "$1" "$4" "$5" "$ow" "$oc" "$tw" "$tc" "$(awk -v a="$ow" -v b="$tw" 'BEGIN { print a / b }')"
}
echo
echo "| job                          | audio: ours / tools   | vqtts-cli export            | tools                       | ratio |"
echo "|------------------------------|-----------------------|-----------------------------|-----------------------------|------:|"
row "10 samples to MP3" "ours_samples mp3" "tools_samples mp3" "$audio_samples_ours" "$audio_samples_ref"
row "10 samples to WAV" "ours_samples wav" "tools_samples wav" "$audio_samples_ours" "$audio_samples_ref"
row "10-minute script to MP3" "ours_long mp3" "tools_long mp3" "$audio_long_ours" "$audio_long_ref"
row "10-minute script to WAV" "ours_long wav" "tools_long wav" "$audio_long_ours" "$audio_long_ref"
