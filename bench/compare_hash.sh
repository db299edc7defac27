#!/usr/bin/env bash
# content_hash against b3sum on the same 64 MiB file, and write_atomic against a bare
# write+fsync+rename. $1 is the benchmark build folder.
set -euo pipefail
build=${1:-build-bench}
hash_bench="$build/bench/bench_util_io_hash"
write_bench="$build/bench/bench_util_io_atomic_write"
[ -x "$hash_bench" ] && [ -x "$write_bench" ] || { echo "util-io benchmarks not built in $build"; exit 0; }

work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-compare-XXXXXX")
trap 'rm -rf "$work"' EXIT
size=$((64 * 1024 * 1024))
head -c "$size" /dev/urandom >"$work/input.bin"

# Google Benchmark's JSON: the value of `field` in the entry whose name starts with `name`.
json_field() {
  python3 -c 'import json,sys
d=json.load(open(sys.argv[1]))
print(next(b[sys.argv[3]] for b in d["benchmarks"] if b["name"].startswith(sys.argv[2])))' "$@"
}

"$hash_bench" --benchmark_filter='BM_ContentHash/67108864' --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/hash.json" 2>/dev/null
ours=$(json_field "$work/hash.json" "BM_ContentHash/67108864_median" bytes_per_second)

# b3sum hashes a file with several threads through mmap; --no-mmap keeps it to one thread, as
# content_hash is, and reading from the page cache after a warm-up run keeps the disk out.
b3sum --no-mmap "$work/input.bin" >/dev/null
best=""
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  b3sum --no-mmap "$work/input.bin" >/dev/null
  elapsed=$(( $(date +%s%N) - start ))
  if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
done
theirs=$(python3 -c "print($size / ($best / 1e9))")
threaded_start=$(date +%s%N)
b3sum "$work/input.bin" >/dev/null
threaded=$(python3 -c "print($size / (($(date +%s%N) - $threaded_start) / 1e9))")

python3 - "$ours" "$theirs" "$threaded" <<'PY'
import sys
ours, theirs, threaded = (float(v) / 1e6 for v in sys.argv[1:])
print(f"content_hash 64 MiB: {ours:8.1f} MB/s")
print(f"b3sum --no-mmap:     {theirs:8.1f} MB/s (one thread)")
print(f"ratio content_hash / b3sum: {ours / theirs:.2f}")
print(f"(b3sum includes its start-up and reading the cached file; multithreaded mmap: {threaded:.1f} MB/s)")
PY

VELMORA_BENCH_DIR="$work" "$write_bench" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/write.json" 2>/dev/null
atomic=$(json_field "$work/write.json" "BM_WriteAtomic_median" real_time)
bare=$(json_field "$work/write.json" "BM_BareWriteFsyncRename_median" real_time)
python3 - "$atomic" "$bare" <<'PY'
import sys
atomic, bare = (float(v) for v in sys.argv[1:])
print(f"write_atomic 20 KB:           {atomic:9.1f} us")
print(f"bare write+fsync+rename 20 KB: {bare:9.1f} us")
print(f"ratio write_atomic / bare: {atomic / bare:.2f}")
PY
