#!/usr/bin/env bash
# The manual pages against the programs: every vqtts-cli command and every option its usage
# names has its place in vqtts-cli(1), every option of vqtts-update-server is in its page, and
# man renders each page without a warning.
#   manual_pages_test.sh PROGRAM_DIR MANUAL_DIR
set -euo pipefail
programs=$1
pages=$2
failed=0
fail() {
  echo "FAILED: $*" >&2
  failed=1
}

# Options as the usage writes them ("--data") and as the pages do ("\-\-data").
options() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
in_page() { grep -qF -- "${2//-/\\-}" <<<"$1"; }

commands=$("$programs/vqtts-cli" --help | awk '/^commands:/ { listed = 1; next } listed && /^  [a-z]/ { print $1 }')
[[ -n $commands ]] || fail "vqtts-cli --help lists no commands"
cli_page=$(cat "$pages/vqtts-cli.1")
for command in $commands; do
  # The command's subsection: from its .SS line to the next section or subsection.
  section=$(awk -v name="$command" '
    /^\.S[SH] / { inside = index($0, ".SS \"" name " ") == 1 }
    inside' <<<"$cli_page")
  if [[ -z $section ]]; then
    fail "vqtts-cli.1 has no subsection for '$command'"
    continue
  fi
  for option in $("$programs/vqtts-cli" "$command" --help | options); do
    in_page "$section" "$option" || fail "vqtts-cli.1: '$command' lacks $option"
  done
done

server_page=$(cat "$pages/vqtts-update-server.1")
for option in $("$programs/vqtts-update-server" --help | options) keygen; do
  in_page "$server_page" "$option" || fail "vqtts-update-server.1 lacks $option"
done

for page in "$pages"/*.1; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$page" 2>&1 >/dev/null)
  [[ -z $warnings ]] || fail "$(basename "$page"): $warnings"
done
exit $failed
