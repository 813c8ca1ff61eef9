#!/usr/bin/env bash
# "时长" against the WAV export it predicts, in one run: vqtts-cli duration SCRIPT --json against
# vqtts-cli export SCRIPT out.wav (and with --subtitles srt) on a 10-minute script made of
# bench/data/english_5min.txt in paragraphs with pauses between them, a repeat with its prompt in
# the middle. Each figure is the best of $RUNS runs (wall time, and user + system CPU time), the
# jobs interleaved, files in /dev/shm when there is one. The duration's samples are checked
# against the exported file's.
#   bench/duration_vs_export.sh [BUILD_DIR]     (needs the built vqtts-cli, python3)
set -euo pipefail

build=$(realpath "${1:-build}")
source_dir=$(cd "$(dirname "$0")" && pwd)
cli="$build/bin/vqtts-cli"
runs=${RUNS:-5}
work=$(mktemp -d "$( [[ -d /dev/shm ]] && echo /dev/shm || echo /tmp)/vqtts-duration-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - "$source_dir/data/english_5min.txt" >script.txt <<'PY'
import sys
paragraphs = [p.strip() for p in open(sys.argv[1], encoding="utf-8").read().split("\n") if p.strip()]
paragraphs = paragraphs + paragraphs[: len(paragraphs) // 2]
middle = len(paragraphs) // 2
paragraphs[middle] = "<重复:1 提示=Listen again.>" + paragraphs[middle] + "</重复>"
print("\n".join(p + "<停顿:3秒>" for p in paragraphs))
PY

# Best wall and CPU seconds of a command over the runs: "wall cpu".
declare -A best_wall best_cpu
measure() {  # NAME COMMAND...
  local name=$1
  shift
  local times
  /usr/bin/time -o time.txt -f '%e %U %S' "$@" >/dev/null 2>&1
  times=$(tail -1 time.txt)
  local wall cpu
  wall=$(awk '{print $1}' <<<"$times")
  cpu=$(awk '{print $2 + $3}' <<<"$times")
  if [[ -z ${best_wall[$name]:-} ]] || awk "BEGIN{exit !($wall < ${best_wall[$name]})}"; then
    best_wall[$name]=$wall
  fi
  if [[ -z ${best_cpu[$name]:-} ]] || awk "BEGIN{exit !($cpu < ${best_cpu[$name]})}"; then
    best_cpu[$name]=$cpu
  fi
}

for ((run = 0; run < runs; ++run)); do
  measure duration "$cli" duration script.txt --json
  measure export "$cli" export script.txt out.wav
  measure subtitles "$cli" export script.txt subs.wav --subtitles srt
done

samples=$("$cli" duration script.txt --json 2>/dev/null | python3 -c \
  'import json, sys; print(json.load(sys.stdin)["samples"])')
wav_samples=$(( ($(stat -c %s out.wav) - 54) / 2 ))
minutes=$(python3 -c "print(f'{$wav_samples / 22050 / 60:.1f}')")
echo "script: $minutes minutes of audio, $(grep -o '停顿' script.txt | wc -l) pauses"
echo "duration samples $samples, exported WAV samples $wav_samples"
[[ $samples == "$wav_samples" ]] || echo "MISMATCH"
echo
echo "| job | wall (s) | CPU (s) |"
echo "|---|---|---|"
echo "| vqtts-cli duration --json | ${best_wall[duration]} | ${best_cpu[duration]} |"
echo "| vqtts-cli export out.wav | ${best_wall[export]} | ${best_cpu[export]} |"
echo "| vqtts-cli export out.wav --subtitles srt | ${best_wall[subtitles]} | ${best_cpu[subtitles]} |"
