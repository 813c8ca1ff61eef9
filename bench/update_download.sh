#!/usr/bin/env bash
# Downloads a 200 MB file with vqtts-cli update from vqtts-update-server over loopback and moves
# the same bytes with nc, in one run, and prints both rates in MB/s (1 MB = 10^6 bytes).
#   bench/update_download.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
size_mb=200
work=$(mktemp -d /tmp/vqtts-bench-XXXXXX)
server_pid=
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/release/V" "$work/program" "$work/nc"
head -c $((size_mb * 1000000)) /dev/urandom > "$work/release/V/big.bin"
cat > "$work/release/manifest.json" <<'JSON'
{ "application": "VQTTS", "version": 9, "serverDir": "V",
  "files": [ { "name": "big.bin", "installIfMissing": true } ] }
JSON
public=$("$build/bin/vqtts-update-server" keygen "$work/update.key" | grep '^PublicKey=')
"$build/bin/vqtts-update-server" --root "$work/release" --port 0 --listen 127.0.0.1 \
  --key "$work/update.key" > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 100); do grep -q ' port ' "$work/server.log" && break; sleep 0.05; done
port=$(grep -o 'port [0-9]*' "$work/server.log" | cut -d' ' -f2)
{ sed '/^\[Update\]/,$d' "$build/bin/vqtts.ini"; printf '[Update]\nPort=%s\n%s\n' "$port" "$public"; } \
  > "$work/program/vqtts.ini"

now() { date +%s.%N; }
rate() { awk -v mb="$size_mb" -v s="$1" 'BEGIN { printf "%.1f", mb / s }'; }

vqtts_rates=()
nc_rates=()
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
for run in $(seq "$runs"); do
  rm -rf "$work/data" "$work/program/big.bin"
  out=$("$build/bin/vqtts-cli" update --server "127.0.0.1:$port" --data "$work/data" \
        --program-dir "$work/program" 2>&1)
  cmp -s "$work/program/big.bin" "$work/release/V/big.bin" || { echo "$out"; echo "download differs"; exit 1; }
  download=$(sed -n 's/^downloaded .* in \([0-9.]*\) s .*/\1/p' <<< "$out")

  nc_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  rm -f "$work/nc/big.bin"
  nc -l 127.0.0.1 "$nc_port" > "$work/nc/big.bin" &
  listener=$!
  for _ in $(seq 100); do nc -z 127.0.0.1 "$nc_port" 2>/dev/null && break; sleep 0.02; done
  # nc -z made one empty connection; the listener of netcat-openbsd serves only one, so restart it.
  wait "$listener" 2>/dev/null || true
  nc -l 127.0.0.1 "$nc_port" > "$work/nc/big.bin" &
  listener=$!
  sleep 0.2
  start=$(now)
  nc -N 127.0.0.1 "$nc_port" < "$work/release/V/big.bin"
  wait "$listener"
  nc_seconds=$(awk -v a="$start" -v b="$(now)" 'BEGIN { print b - a }')
  cmp -s "$work/nc/big.bin" "$work/release/V/big.bin" || { echo "nc copy differs"; exit 1; }

  echo "run $run: vqtts $(rate "$download") MB/s (${download} s)   nc $(rate "$nc_seconds") MB/s (${nc_seconds} s)"
  vqtts_rates+=("$(rate "$download")")
  nc_rates+=("$(rate "$nc_seconds")")
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "median of $runs: vqtts $(median "${vqtts_rates[@]}") MB/s, nc $(median "${nc_rates[@]}") MB/s"
