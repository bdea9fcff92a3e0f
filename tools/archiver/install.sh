#!/usr/bin/env bash
# Installs the stand-in archiver: copies its engine and front libraries and its main
# executable into DEST and registers DEST/quellar32.exe under the App Paths key of the
# local-machine registry (the file named by ORVANE_REGISTRY, else /etc/orvane/registry).
#
# usage: tools/archiver/install.sh [--build BUILD_DIR] DEST
#   BUILD_DIR  the build tree holding bin/quellar32.exe and lib/*.dll (default: build/)
set -euo pipefail

build="$(cd "$(dirname "$0")/../.." && pwd)/build"
dest=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) [ $# -ge 2 ] || { echo "install.sh: --build needs a directory" >&2; exit 2; }
             build="$2"; shift 2 ;;
    -*) echo "usage: install.sh [--build BUILD_DIR] DEST" >&2; exit 2 ;;
    *) [ -z "$dest" ] || { echo "usage: install.sh [--build BUILD_DIR] DEST" >&2; exit 2; }
       dest="$1"; shift ;;
  esac
done
[ -n "$dest" ] || { echo "usage: install.sh [--build BUILD_DIR] DEST" >&2; exit 2; }

for f in "$build/lib/qlcl32.dll" "$build/lib/qlcline.dll" "$build/bin/quellar32.exe"; do
  if [ ! -f "$f" ]; then
    echo "install.sh: $f is missing: build the targets qlcl32, qlcline and quellar32 first" >&2
    exit 1
  fi
done

mkdir -p -- "$dest"
dest="$(cd -- "$dest" && pwd)"
install -m 0644 -- "$build/lib/qlcl32.dll" "$build/lib/qlcline.dll" "$dest/"
install -m 0755 -- "$build/bin/quellar32.exe" "$dest/"
"$dest/quellar32.exe" --register
