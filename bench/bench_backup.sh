#!/usr/bin/env bash
# Backup and restore speed beside the plain archiver, in one run.
#
#   bench/bench_backup.sh BIN_DIR     (BIN_DIR holds orvane-cli, tavisk-server, WCOMP.SYS...)
#
# A database directory of BENCH_BACKUP_MB megabytes (default 500) is generated: a master
# file of variable-length bibliographic records (Persian and Latin text, numbers), its
# cross-reference file, the dictionary files, definition files, print layouts and
# data-entry files. Then, timed:
#   backup create (capture, compress, write the set, test it, release)  vs  zip -6 -r
#   backup verify + backup restore                                      vs  unzip -t + unzip
set -euo pipefail
bin=$(cd "$1" && pwd)
mb=${BENCH_BACKUP_MB:-500}
for tool in zip unzip; do
  if ! command -v "$tool" >/dev/null; then
    echo "installing $tool for the comparison" >&2
    apt-get install -y -qq "$tool" >/dev/null
  fi
done
work=$(mktemp -d /tmp/orvane-bench-backup-XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The server and a database with its initial files.
"$bin/tavisk-server" --root "$work/root" --listen 127.0.0.1:0 --admin-password pw > "$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 50); do grep -q listening "$work/server.log" && break; sleep 0.1; done
address=$(sed -n 's/^listening on //p' "$work/server.log")
export ORVANE_PROGRAM_DIR="$work/home" TAVISK_PASSWORD=pw
mkdir -p "$work/home" "$work/set" "$work/restore-check"
db="$work/db"
"$bin/orvane-cli" db add "$address" --id 1 --name-en BENCH --path "$db" > /dev/null

python3 - "$db" "$mb" <<'PY'
import os, random, struct, sys
db, mb = sys.argv[1], int(sys.argv[2])
rnd = random.Random(1405)
latin = [w.encode() for w in ("library history science persian literature catalogue index "
         "manuscript tehran isfahan press university journal volume edition translation "
         "poetry philosophy geography medicine law economics").split()]
# Persian words in code page 1256.
persian = [bytes(rnd.choice(range(0xC1, 0xDB)) for _ in range(rnd.randint(2, 7))) for _ in range(400)]
def text(n):
    out = []
    while sum(map(len, out)) < n:
        out.append(rnd.choice(persian) if rnd.random() < 0.6 else rnd.choice(latin))
    return b" ".join(out)[:n]
def write(name, size, chunk):
    path = os.path.join(db, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        left = size
        while left > 0:
            b = chunk()
            f.write(b[:left]); left -= len(b[:left])
total = mb << 20
records = [0]
def record():
    records[0] += 1
    fields = b"".join(struct.pack("<HH", rnd.randint(100, 999), rnd.randint(5, 120)) +
                      text(rnd.randint(5, 120)) for _ in range(rnd.randint(6, 20)))
    return struct.pack("<IHH", records[0], len(fields) + 8, 0) + fields
master = int(total * 0.62)
with open(os.path.join(db, "MASTER.DAT"), "r+b") as f:
    head = bytearray(f.read(64))
write("MASTER.DAT", master, record)
with open(os.path.join(db, "MASTER.DAT"), "r+b") as f:
    f.write(bytes(head[:4]) + struct.pack("<I", records[0] + 1))
write("XREF.DAT", int(total * 0.06), lambda: struct.pack("<II", rnd.randint(0, 1 << 20), rnd.randint(0, 4096)) * 64)
write("POSTING.DAT", int(total * 0.16), lambda: b"".join(struct.pack("<IHH", rnd.randint(1, records[0]), rnd.randint(1, 60), rnd.randint(0, 9)) for _ in range(512)))
write("NODE.DAT", int(total * 0.04), lambda: text(4096))
write("LEAF.DAT", int(total * 0.10), lambda: b"".join(text(30).ljust(32, b" ") + struct.pack("<II", rnd.randint(0, 1 << 24), rnd.randint(1, 500)) for _ in range(100)))
for i in range(40):
    write("FORM%02d.DEF" % i, rnd.randint(2000, 60000), lambda: text(4096))
for i in range(20):
    write("PRNDEF/PRN%02d.PRN" % i, rnd.randint(1000, 20000), lambda: text(2048))
    write("DATENT/ENTRY%02d.EDT" % i, rnd.randint(5000, 400000), record)
PY
size=$(du -sm "$db" | cut -f1)
echo "database directory: $size MB"
sync

seconds() { local s e; s=$(date +%s.%N); "$@" > /dev/null 2>&1; e=$(date +%s.%N); awk "BEGIN{print $e - $s}"; }

backup=$(seconds "$bin/orvane-cli" --yes backup create "$address" --db 1 --to "$work/set")
zip_time=$(seconds bash -c "cd '$db' && zip -6 -r -q '$work/peer.zip' ." )
verify=$(seconds "$bin/orvane-cli" backup verify "$address" "$work/set" --db 1)
restore=$(seconds "$bin/orvane-cli" --yes backup restore "$address" "$work/set" --db 1)
unzip_t=$(seconds unzip -t -qq "$work/peer.zip")
unzip_x=$(seconds unzip -o -qq "$work/peer.zip" -d "$work/restore-check")

printf '%-40s %8.2f s\n' "backup create (includes its test)" "$backup"
printf '%-40s %8.2f s\n' "zip -6 -r" "$zip_time"
printf '%-40s %8.2f s\n' "backup verify + backup restore" "$(awk "BEGIN{print $verify + $restore}")"
printf '%-40s %8.2f s\n' "unzip -t + unzip" "$(awk "BEGIN{print $unzip_t + $unzip_x}")"
printf '%-40s %8s\n' "set size / zip size" "$(du -m "$work/set/BACK.DAT" | cut -f1) MB / $(du -m "$work/peer.zip" | cut -f1) MB"
