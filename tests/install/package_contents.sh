#!/usr/bin/env bash
# Builds the Debian package from this build tree and checks that it holds every program,
# the archiver, the desktop entry, the icon, the manual pages and the completion script, and
# that it declares its runtime dependencies.
set -euo pipefail
build=$1
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is missing"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB -B "$tmp" --config "$build/CPackConfig.cmake" > "$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$tmp"/orvane_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' > "$tmp/contents"
for f in ./usr/bin/orvane ./usr/bin/orvane-cli ./usr/bin/tavisk-server ./usr/bin/qlzip \
         ./usr/bin/qlunzip ./usr/share/applications/orvane.desktop \
         ./usr/share/icons/hicolor/scalable/apps/orvane.svg ./usr/share/man/man1/orvane-cli.1 \
         ./usr/share/man/man1/tavisk-server.1 ./usr/share/bash-completion/completions/orvane-cli; do
  grep -qx "$f" "$tmp/contents" || fail "$f is not in the package"
done
grep -q '/orvane/archiver/qlcl32.dll$' "$tmp/contents" || fail "the archiver is not in the package"
grep -q '/orvane/archiver/quellar32.exe$' "$tmp/contents" || fail "the archiver program is not in the package"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libsqlite3 libarchive; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done
dpkg-deb -e "$deb" "$tmp/control"
grep -q -- '--register' "$tmp/control/postinst" || fail "postinst does not register the archiver"
echo "package holds every program: $(basename "$deb")"
