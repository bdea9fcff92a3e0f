#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed programs from there, with
# a home of their own: orvane-cli's help, tavisk-server, orvane-cli against it, and orvane
# offscreen. An installed program keeps its per-user files in the XDG directories, never
# beside the executables.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for p in orvane orvane-cli tavisk-server qlzip qlunzip; do
  [ -x "$prefix/bin/$p" ] || fail "$p is not installed"
done
for f in share/applications/orvane.desktop share/icons/hicolor/scalable/apps/orvane.svg \
         share/man/man1/orvane-cli.1 share/man/man1/tavisk-server.1 share/man/man1/orvane.1 \
         share/bash-completion/completions/orvane-cli; do
  [ -s "$prefix/$f" ] || fail "$f is not installed"
done
ls "$prefix"/lib*/orvane/archiver/qlcl32.dll >/dev/null 2>&1 || \
  ls "$prefix"/lib/*/orvane/archiver/qlcl32.dll >/dev/null || fail "the archiver is not installed"
grep -q '^Exec=orvane$' "$prefix/share/applications/orvane.desktop" || fail "desktop file"
# The manual page lists every command the program knows.
for c in servers check databases; do
  grep -q "^\\\\fB$c\\\\fR" "$prefix/share/man/man1/orvane-cli.1" || fail "man page lacks $c"
done
bash -n "$prefix/share/bash-completion/completions/orvane-cli" || fail "completion script"

export HOME=$tmp/home
mkdir -p "$HOME"
unset ORVANE_PROGRAM_DIR XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
export QT_QPA_PLATFORM=offscreen
before=$(ls "$prefix/bin" | sort)

"$prefix/bin/orvane-cli" --help > "$tmp/help.out" || fail "orvane-cli --help"
grep -q "Usage: orvane-cli" "$tmp/help.out" || fail "orvane-cli --help says no usage"
"$prefix/bin/orvane-cli" --version > "$tmp/version.out" || fail "orvane-cli --version"
grep -q "^orvane-cli " "$tmp/version.out" || fail "orvane-cli --version says no version"

"$prefix/bin/tavisk-server" --root "$tmp/root" --listen 127.0.0.1:0 --demo > "$tmp/server.out" &
server_pid=$!
for _ in $(seq 100); do
  grep -q "^listening on" "$tmp/server.out" && break
  sleep 0.1
done
address=$(sed -n 's/^listening on //p' "$tmp/server.out")
[ -n "$address" ] || fail "tavisk-server did not start"
"$prefix/bin/orvane-cli" check "$address" > "$tmp/check.out" || fail "orvane-cli check $address"

# The window program starts and keeps running until it is stopped.
status=0
timeout 5 "$prefix/bin/orvane" > "$tmp/orvane.out" 2>&1 || status=$?
[ "$status" -eq 124 ] || { cat "$tmp/orvane.out" >&2; fail "orvane ended with $status"; }

# A command that keeps the server list writes it under ~/.config/orvane.
"$prefix/bin/orvane-cli" servers > /dev/null || fail "orvane-cli servers"
[ -d "$HOME/.config/orvane" ] || fail "no per-user directory under ~/.config/orvane"
after=$(ls "$prefix/bin" | sort)
[ "$before" = "$after" ] || fail "files appeared beside the installed programs: $after"
[ ! -e "$prefix/bin/Temp" ] || fail "a work directory beside the installed programs"
echo "installed tree works"
