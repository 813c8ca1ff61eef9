#!/usr/bin/env bash
# The Debian package on this machine: built, checked by lintian, installed with dpkg, its
# programs run from where they were installed, and removed again leaving nothing behind.
#   package_test.sh BUILD_DIR VERSION
# Exits 77 (skipped) when it may not touch the machine's packages: neither root nor password-free
# sudo, or a vqtts package already installed (someone's real installation stays alone). Whatever
# happens, the package is purged again on the way out.
set -euo pipefail
build=$(realpath "$1")
version=$2
source=$(realpath "$(dirname "$0")/../..")

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
step() { echo "== $*"; }

sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo -n true 2>/dev/null || skip "installing a package needs root or password-free sudo"
  sudo=(sudo -n)
fi

# One package test at a time on this machine: other checkouts run theirs too. flock holds the
# lock and gives it up when this script ends, however it ends; the script's own children never
# hold it.
if [[ -z ${VQTTS_PACKAGE_TEST_LOCKED:-} ]]; then
  VQTTS_PACKAGE_TEST_LOCKED=1 exec flock --close --wait 900 /tmp/vqtts-package-test.lock "$0" "$@"
fi

# dpkg, waiting while apt or dpkg of someone else holds the lock.
run_dpkg() {
  local output
  for _ in $(seq 120); do
    if output=$("${sudo[@]}" dpkg "$@" 2>&1); then
      echo "$output"
      return 0
    fi
    grep -q "lock" <<<"$output" || {
      echo "$output" >&2
      return 1
    }
    sleep 5
  done
  echo "$output" >&2
  return 1
}

# A package this test installed and could not purge (it was killed) is purged now; so is one
# removed but not purged, which has no files left (no configuration files): that loses nothing.
# Any other installed vqtts is someone's and stays.
marker=/var/tmp/vqtts-package-test.installed
status=$(dpkg-query -W -f='${db:Status-Status}' vqtts 2>/dev/null || true)
if [[ -e $marker || $status == config-files ]]; then
  run_dpkg --purge vqtts >/dev/null || fail "cannot purge the vqtts an earlier run left"
  rm -f "$marker"
elif [[ -n $status && $status != not-installed ]]; then
  skip "vqtts is installed here ($status); it is left alone"
fi

work=$(mktemp -d)
chmod 755 "$work"
installed=0
server=
cleanup() {
  if [[ -n $server ]]; then kill "$server" 2>/dev/null || true; fi
  if ((installed)); then run_dpkg --purge vqtts >/dev/null && rm -f "$marker"; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The installed programs as a teacher runs them: an ordinary user (nobody, when the test is root,
# so that nothing can be written beside the programs), a home of their own, no sound card.
home=$work/home
mkdir -p "$home"
user=()
if [[ $(id -u) -eq 0 ]]; then user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --); fi
user+=(env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 VQTTS_AUDIO=null)
as_user() { "${user[@]}" "$@"; }

# Every file and folder whose name is ours, outside the build and home folders; dpkg's own
# records of the package (/var/lib/dpkg/info) with "dpkg".
ours() {
  local folders=(/opt /etc /usr /lib/systemd /var/lib/systemd)
  [[ ${1:-} == dpkg ]] && folders+=(/var/lib/dpkg/info)
  find "${folders[@]}" \( -iname '*vqtts*' -o -iname 'micwell*' \) 2>/dev/null | sort
}

step "package"
[[ $(head -n1 "$source/packaging/debian/changelog") == "vqtts ($version) "* ]] ||
  fail "packaging/debian/changelog has no entry for $version"
cmake --build "$build" --target package >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack"
}
deb=$build/vqtts_${version}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $deb"
dpkg-deb --info "$deb" | sed -n '/Depends:/p;/Recommends:/p'

step "lintian"
# Errors and warnings fail; those kept are overridden, each with its reason, in
# packaging/debian/lintian-overrides.
lintian --fail-on error,warning --tag-display-limit 0 "$deb" || fail "lintian"

step "install"
files_before=$(ours)
records_before=$(ours dpkg)
mkdir -p "$home/.local/share/Quillmere/VQTTS"
printf '[Client]\nDemoPackVersion=7\n' >"$home/.local/share/Quillmere/VQTTS/Options.ini"
chown -R nobody:nogroup "$home" 2>/dev/null || true
home_files() { (cd "$home" && find . -exec stat -c '%n %s %Y' {} + | sort); }
home_before=$(home_files)
installed=1
touch "$marker"
run_dpkg -i "$deb" >"$work/dpkg.log" || fail "dpkg -i"
[[ $(dpkg-query -W -f='${db:Status-Status}' vqtts) == installed ]] || fail "not installed"
[[ $(home_files) == "$home_before" ]] || fail "installing touched the user's data folder"
dpkg -L vqtts | sort >"$work/files"

step "commands on the PATH"
for command in vqtts vqtts-cli vqtts-update-server micwell; do
  [[ $(command -v $command) == /usr/bin/$command ]] || fail "$command is not on the PATH"
done
[[ $(as_user vqtts-cli --version) == "vqtts-cli $version" ]] || fail "vqtts-cli --version"
# (Slim container images tell dpkg to leave manual pages out.)
manual_pages=yes
grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/* && manual_pages=no
if [[ $manual_pages == yes ]]; then
  for page in vqtts vqtts-cli vqtts-update-server micwell; do
    man -w "$page" >/dev/null || fail "no manual page $page"
  done
fi
desktop-file-validate /usr/share/applications/VQTTS.desktop
appstreamcli validate --no-net /usr/share/metainfo/example.quillmere.vqtts.metainfo.xml >/dev/null ||
  fail "metainfo"
# The triggers of shared-mime-info built the types from the package's MIME file.
grep -q 'application/x-vqtts-package:\*\.zid' /usr/share/mime/globs2 || fail "no package type"
grep -q 'application/x-vqtts:\*\.vqtts' /usr/share/mime/globs2 || fail "no document type"

step "codec registry"
grep -qx 'msacm.vqtts=/opt/vqtts/l3codecp.acm' /etc/vqtts/codecs.ini || fail "no codec entry"

step "export with the installed program"
# The codec of the system registry only: the program folder's own driver is ignored.
printf '<美男>This script was read by the installed program.</>\n' >"$work/script.txt"
chmod 644 "$work/script.txt"
mkdir -m 777 "$work/out"
as_user VQTTS_NO_LOCAL_CODEC=1 vqtts-cli export "$work/script.txt" "$work/out/script.mp3" \
  2>"$work/export.log" || {
  cat "$work/export.log"
  fail "export"
}
mpg123 -q -t "$work/out/script.mp3" || fail "the export is no MP3 stream"
[[ $(stat -c %s "$work/out/script.mp3") -gt 4000 ]] || fail "the export is too short"
# The program folder moved elsewhere still finds its files, its own codec driver among them.
cp -r /opt/vqtts "$work/moved"
as_user VQTTS_SYSROOT=/nonexistent "$work/moved/vqtts-cli" export "$work/script.txt" \
  "$work/out/moved.mp3" 2>"$work/export.log" || {
  cat "$work/export.log"
  fail "export from a moved program folder"
}
cmp -s "$work/out/script.mp3" "$work/out/moved.mp3" || fail "the moved program exports otherwise"
home_used=$(home_files)

step "update server under its unit"
unit=/lib/systemd/system/vqtts-update-server.service
systemd-analyze verify --man=$manual_pages "$unit" || fail "systemd-analyze verify"
[[ -z $(find /etc/systemd/system -name vqtts-update-server.service) ]] || fail "the unit is enabled"
# The unit's own command line with the test's release, key and a free port.
read -r -a argv <<<"$(sed -n 's/^ExecStart=//p' "$unit")"
credential=$(sed -n 's/^LoadCredential=\([^:]*\):.*/\1/p' "$unit")
mkdir -p "$work/release" "$work/credentials"
echo "readme" >"$work/release/readme.txt"
printf '{"application": "VQTTS", "version": 99.0, "files": [{"name": "readme.txt"}]}\n' \
  >"$work/release/manifest.json"
chown -R nobody:nogroup "$work/credentials" 2>/dev/null || true
as_user vqtts-update-server keygen "$work/credentials/$credential" >/dev/null
for i in "${!argv[@]}"; do
  case ${argv[i]} in
    --root) argv[i + 1]=$work/release ;;
    --port) argv[i + 1]=0 ;;
    --key) argv[i + 1]=${argv[i + 1]/\%d/$work/credentials} ;;
  esac
done
[[ ${argv[0]} == /opt/vqtts/vqtts-update-server ]] || fail "the unit starts ${argv[0]}"
# Ending by itself should the test be killed.
timeout 120 "${user[@]}" "${argv[@]}" >"$work/server.log" 2>&1 &
server=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^serving .* port \([0-9]*\)$/\1/p' "$work/server.log")
  [[ -n $port ]] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
[[ -n $port ]] || {
  cat "$work/server.log"
  fail "the server did not start"
}
grep -q '^offer signed' "$work/server.log" || fail "the offer is not signed"
exec 3<>"/dev/tcp/127.0.0.1/$port" || fail "no connection to the server"
for _ in $(seq 50); do
  grep -q ' connected$' "$work/server.log" && break
  sleep 0.1
done
exec 3>&-
kill "$server"
wait "$server" 2>/dev/null || true
server=
grep -q ' connected$' "$work/server.log" || fail "the server saw no client"
# An administrator enables it; removing the package takes the links away again.
"${sudo[@]}" systemctl enable vqtts-update-server.service 2>/dev/null
[[ -L /etc/systemd/system/multi-user.target.wants/vqtts-update-server.service ]] ||
  fail "systemctl enable made no link"

step "remove"
run_dpkg -r vqtts >"$work/dpkg.log" || fail "dpkg -r"
while read -r file; do
  [[ -d $file ]] && continue # folders we share with others; ours are in ours()
  [[ ! -e $file && ! -L $file ]] || fail "$file is left after removal"
done <"$work/files"
[[ $(ours) == "$files_before" ]] || {
  diff <(echo "$files_before") <(ours) || true
  fail "files of ours are left after removal"
}
[[ $(home_files) == "$home_used" ]] || fail "removal touched the user's data folder"
run_dpkg --purge vqtts >/dev/null || fail "dpkg --purge"
installed=0
rm -f "$marker"
[[ $(ours dpkg) == "$records_before" ]] || fail "dpkg keeps records of vqtts after purging it"
[[ -z $(dpkg-query -W -f='${db:Status-Status}' vqtts 2>/dev/null) ||
  $(dpkg-query -W -f='${db:Status-Status}' vqtts) == not-installed ]] || fail "dpkg still knows vqtts"
echo "package test passed"
