#!/usr/bin/env bash
# The ISO 2709 conversion run as a whole process beside yaz-marcdump on the same file.
#
#   bench/bench_import_processes.sh BIN_DIR [MB] [RUNS]
#
# BIN_DIR holds orvane-cli and bench_import. A file of MB megabytes (default 100) is built by
# repeating the well-formed real records of ../shared/data (or $ORVANE_SAMPLE_DATA), with an
# ISO 2709 method whose table defines every tag of the file (bench_import --prepare). Then,
# RUNS times (default 5) in turn, each timed by /usr/bin/time:
#   orvane-cli import convert iso FILE OUT.XMF --method 1 --defs IMPFDT
#       (count pass, conversion, exchange file written, flushed to disk and renamed)
#   yaz-marcdump -i marc -o marc FILE > /dev/null
# and the medians of the wall clock, the processor time (user + system) and the peak
# resident size are printed with records per second. The files go to a fresh folder under
# $ORVANE_BENCH_DIR (default /tmp), removed at exit.
set -euo pipefail
bin=$(cd "$1" && pwd)
mb=${2:-100}
runs=${3:-5}
if ! command -v yaz-marcdump >/dev/null; then
  echo "installing yaz for the comparison" >&2
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(sudo)
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends yaz >/dev/null
fi
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 1; }
work=$(mktemp -d "${ORVANE_BENCH_DIR:-/tmp}/orvane-bench-import-XXXXXX")
trap 'rm -rf "$work"' EXIT

records=$("$bin/bench_import" --prepare "$work" "$mb")
file="$work/records.mrc"
echo "file: $(du -m "$file" | cut -f1) MB, $records records"

# One run of a command: "wall cpu peak_kib" on a line.
timed() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$@" >/dev/null 2>&1
  awk '{printf "%s %.3f %s\n", $1, $2 + $3, $4}' "$work/time"
}
: > "$work/ours"
: > "$work/peer"
for _ in $(seq "$runs"); do
  rm -f "$work/OUT.XMF"
  timed "$bin/orvane-cli" import convert iso "$file" "$work/OUT.XMF" --method 1 \
    --defs "$work/IMPFDT" >> "$work/ours"
  [ -s "$work/OUT.XMF" ] || { echo "the conversion run failed" >&2; exit 1; }
  timed sh -c 'exec yaz-marcdump -i marc -o marc "$1" > /dev/null' sh "$file" >> "$work/peer"
done
median() { sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
report() {
  local name=$1 f=$2
  local wall cpu peak
  wall=$(cut -d' ' -f1 "$f" | median)
  cpu=$(cut -d' ' -f2 "$f" | median)
  peak=$(cut -d' ' -f3 "$f" | median)
  awk -v n="$name" -v w="$wall" -v c="$cpu" -v p="$peak" -v r="$records" 'BEGIN {
    printf "%-14s wall %6.2f s  cpu %6.2f s  peak %6.1f MiB  %8.1f k records/s (wall)  %8.1f k records/cpu-s\n",
      n, w, c, p / 1024, r / w / 1000, r / c / 1000 }'
}
echo "medians of $runs runs:"
report "orvane-cli" "$work/ours"
report "yaz-marcdump" "$work/peer"
