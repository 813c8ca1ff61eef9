#!/usr/bin/env bash
# Start-up of the desktop program, measured from outside: the time from starting VQTTS to its
# editor page being editable (the page's bridge is up), and the opening of the largest sample
# given on the command line. Runs under Xvfb with scratch data folders; medians of RUNS runs.
#   bench/vqtts_startup.sh [RUNS]         (default 9)
# The program writes its moments to $VQTTS_STARTUP_LOG ("<event> <ms since epoch> [ms]").
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-9}
program=$(realpath build/bin/VQTTS)
[[ -x $program ]] || { echo "build VQTTS first" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data" "$scratch/config" "$scratch/run"
chmod 700 "$scratch/run"
export XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run"
if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

xvfb-run -a -s "-screen 0 1280x800x24" bash -s "$program" "$runs" "$scratch" <<'INNER'
set -euo pipefail
program=$1; runs=$2; scratch=$3
openbox >/dev/null 2>&1 & wm=$!
sleep 0.5

# One run: start, wait for the events wanted, stop. Prints "<kind> <ms>" lines.
run_once() {
  local log="$scratch/startup.log"; rm -f "$log"
  local want=$1; shift
  local t0; t0=$(date +%s%3N)
  VQTTS_STARTUP_LOG="$log" "$program" "$@" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1 600); do
    if [[ -f $log ]] && grep -q "^$want " "$log"; then break; fi
    sleep 0.05
  done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  awk -v t0="$t0" '{ printf "%s %d", $1, $2 - t0; if (NF > 2) printf " %d", $3; printf "\n" }' "$log"
}

# The first start unpacks the sample pack into the fresh data folder.
echo "== first start (sample pack installed)"
run_once page-ready
sample=$(find "$XDG_DATA_HOME/Quillmere/VQTTS/Demo" -name '*.vqtts' -printf '%s %p\n' | sort -n | tail -1 | cut -d' ' -f2-)
echo "largest sample: $sample ($(stat -c %s "$sample") bytes)"
for i in $(seq 1 "$runs"); do run_once page-ready | sed 's/^/plain /'; done > "$scratch/plain.txt"
for i in $(seq 1 "$runs"); do run_once document-opened "$sample" | sed 's/^/sample /'; done > "$scratch/sample.txt"
kill $wm
python3 - "$scratch/plain.txt" "$scratch/sample.txt" <<'PY'
import statistics, sys
rows = []
for path in sys.argv[1:]:
    for line in open(path):
        rows.append(line.split())
def med(kind, event, col=2):
    values = [int(r[col]) for r in rows if r[0] == kind and r[1] == event and len(r) > col]
    return (statistics.median(values), min(values), max(values), len(values)) if values else None
for kind, event, col, what in [
    ("plain", "main", 2, "no arguments: main() entered"),
    ("plain", "window-shown", 2, "no arguments: window shown"),
    ("plain", "page-ready", 2, "no arguments: editor page editable"),
    ("sample", "page-ready", 2, "largest sample: editor page editable"),
    ("sample", "document-opened", 2, "largest sample: shown in the editor"),
    ("sample", "document-opened", 3, "largest sample: open routine alone")]:
    m = med(kind, event, col)
    if m: print(f"{what}: median {m[0]:.0f} ms (min {m[1]}, max {m[2]}, {m[3]} runs)")
PY
INNER
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
