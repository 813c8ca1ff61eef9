#!/usr/bin/env bash
# Peak memory of the script commands against the size of the script, in one run: documents whose
# editor HTML is 1, 2, 4, 8 and 14 MiB of UTF-16 (a tiny one for the base line), each read by
# vqtts-cli info, chunks, paper (to .htm) and export (to .wav), measured with /usr/bin/time as
# the peak resident set. The scripts are voice-marked dialogues with question and answer blocks;
# the export's scripts speak one sentence in 400 blocks, so that the run stays short while the
# whole script is still read, segmented and rendered. A last row reads a script whose repeat
# asks for 2^31 passes.
#   bench/script_memory.sh [BUILD_DIR]      (needs the built vqtts-cli, python3, /usr/bin/time)
set -euo pipefail

build=$(realpath "${1:-build}")
cli="$build/bin/vqtts-cli"
work=$(mktemp -d /tmp/vqtts-memory-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# SCRIPT MiB KIND OUT: KIND "dialogue" speaks every other block, "quiet" one block in 400,
# "repeat" is one repeat of 2^31 passes around the blocks.
make_script() {
  python3 - "$@" <<'PY'
import sys
mib, kind, out = float(sys.argv[1]), sys.argv[2], sys.argv[3]
mark = lambda k: '&lt;<span class="LM">%s</span>&gt;' % k
spoken = '<p>' + mark('美男') + 'Hello, how are you today? I am fine, thank you.' + mark('/美男') + '</p>'
quiet = ('<p>' + mark('试题') + '1. What does the man say? A. He is fine. B. He is tired.' +
         mark('/试题') + '</p><p>' + mark('答案') + 'A' + mark('/答案') + '</p>')
units = int(mib * (1 << 20) / 2)
parts, n, i = [], 0, 0
while n < units:
    block = spoken + quiet if kind == 'dialogue' else (spoken if i % 400 == 0 else quiet)
    parts.append(block); n += len(block); i += 1
html = ''.join(parts)
if kind == 'repeat':
    html = mark('重复:2147483647 提示=""') + html + mark('/重复')
open(out, 'w', encoding='utf-8').write(html)
PY
}

peak() {  # COMMAND...: the peak resident set in MiB
  /usr/bin/time -f %M "$@" >/dev/null 2>time.err || true
  awk -v kib="$(tail -n 1 time.err)" 'BEGIN { printf "%.1f", kib / 1024 }'
}

printf '| script (MiB of UTF-16) | info | chunks | paper | export |\n|---|---|---|---|---|\n'
for mib in 0.01 1 2 4 8 14; do
  make_script "$mib" dialogue d.html
  make_script "$mib" quiet q.html
  "$cli" build d.vqtts --html d.html 2>/dev/null
  "$cli" build q.vqtts --html q.html 2>/dev/null
  printf '| %s | %s MiB | %s MiB | %s MiB | %s MiB |\n' "$mib" \
    "$(peak "$cli" info d.vqtts)" "$(peak "$cli" chunks d.vqtts)" \
    "$(peak "$cli" paper d.vqtts paper.htm)" "$(peak "$cli" export q.vqtts out.wav)"
done
make_script 1 repeat r.html
"$cli" build r.vqtts --html r.html 2>/dev/null
printf '| 1, one repeat of 2^31 passes | %s MiB | %s MiB | %s MiB | (refused: longer than 12 hours) |\n' \
  "$(peak "$cli" info r.vqtts)" "$(peak "$cli" chunks r.vqtts)" "$(peak "$cli" paper r.vqtts paper.htm)"
